// A game against the engine on the page, in Debian's chromium: the levels,
// the clocks, resigning, draws and aborts, looking back during a game, the
// board by keyboard and for screen readers, the phone's layout, the theme,
// the sounds and the figurines. Through the DOM, the browser's
// accessibility tree and the log of the lines sent to the engine.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  boardFen, choose, clickMove, ENGINE_MARGIN_MS, engineLog, MIDDLE_GAME, moveSans, PHONE, RESULTS, setUp,
  sharedBrowser, statusText, tapMove, waitForPlies,
} from './browser.mjs';
import { LEVELS } from '../src/levels.js';

// The native engine, for the same search natively (bench/levels.sh calibrates the levels with it).
const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const NATIVE = ['build-release', 'build'].map((dir) => join(top, dir, 'tarnwick')).find(existsSync);

// The native engine's answers to commands sent as the page sends them: each
// after the answer to the "go" before it.
async function nativeAnswers(commands) {
  const engine = spawn(NATIVE, [], { cwd: mkdtempSync(join(tmpdir(), 'levels-')) });
  const answers = [];
  let waiting = null;
  let rest = '';
  engine.stdout.on('data', (data) => {
    const lines = (rest + data).split('\n');
    rest = lines.pop();
    for (const line of lines) {
      if (!line.startsWith('bestmove')) continue;
      answers.push(line.split(' ')[1]);
      waiting?.();
    }
  });
  engine.stdin.write('uci\n');
  for (const command of commands) {
    const answered = command.startsWith('go') ? new Promise((resolve) => { waiting = resolve; }) : null;
    engine.stdin.write(command + '\n');
    await answered;
  }
  engine.stdin.end('quit\n');
  await new Promise((resolve) => engine.on('close', resolve));
  return answers;
}


const shared = sharedBrowser();
const { withPage } = shared;
const goCommands = async (page) => (await engineLog(page)).filter((l) => l.startsWith('> go')).map((l) => l.slice(2));
const announced = (page) => page.locator('#announcer p').allTextContents();
const resultText = async (page) => {
  await page.locator('#result').waitFor({ state: 'visible', timeout: ENGINE_MARGIN_MS });
  return page.textContent('#result');
};

describe('levels', () => {
  it('each searches with its node limit and the time a move as a cap; a new level takes effect at the next move', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await choose(page, '#level', '2');
      await setUp(page, MIDDLE_GAME);
      await clickMove(page, 'f1', 'd3');
      await waitForPlies(page, 2);
      await choose(page, '#level', '8');
      await clickMove(page, 'e1', 'g1');
      await waitForPlies(page, 4);
      await choose(page, '#level', '5');
      await choose(page, '#movetime', '500');
      await clickMove(page, 'a2', 'a3');
      await waitForPlies(page, 6);
      assert.deepEqual(await goCommands(page),
        [`go nodes ${LEVELS[1].nodes} movetime 100`, 'go movetime 100', `go nodes ${LEVELS[4].nodes} movetime 500`]);
      const options = await page.locator('#level option').allTextContents();
      assert.equal(options.length, 8);
      assert.match(options[7], /^8: Full strength/);
    });
  });

  it('play the same moves in the browser as the native engine does with the same commands', { skip: !NATIVE && 'no native engine built' }, async () => {
    await withPage(async (page) => {
      await choose(page, '#level', '2');
      await setUp(page, MIDDLE_GAME);
      const moves = [['f1', 'd3', '3'], ['e1', 'g1', '5'], ['a2', 'a3', '5']];
      for (const [i, [from, to, next]] of moves.entries()) {
        await clickMove(page, from, to);
        await waitForPlies(page, 2 * (i + 1));
        await choose(page, '#level', next);
      }
      // The page's commands from its new game on, to the native engine (in a folder without a book, as the
      // position is out of the book anyway): its answers are the page's.
      const log = await engineLog(page);
      const sent = log.slice(log.lastIndexOf('> ucinewgame')).filter((l) => /^> (ucinewgame|setoption|position|go|isready)/.test(l)).map((l) => l.slice(2));
      const played = log.slice(log.lastIndexOf('> ucinewgame')).filter((l) => l.startsWith('< bestmove')).map((l) => l.split(' ')[2]);
      assert.deepEqual(sent.filter((c) => c.startsWith('go')), [2, 3, 5].map((n) => `go nodes ${LEVELS[n - 1].nodes} movetime 1000`));
      assert.deepEqual(await nativeAnswers(sent), played);
    });
  });
});

describe('clocks', () => {
  it('run for the side to move, give the engine its times, and a flag fall ends the game with its reason', async () => {
    await withPage(async (page) => {
      await choose(page, '#time-control', 'custom');
      await page.fill('#custom-minutes', '0.1');  // 6 s each, no increment
      await page.fill('#custom-increment', '0');
      await page.locator('#custom-increment').dispatchEvent('change');
      await page.locator('#clocks').waitFor({ state: 'visible' });
      assert.deepEqual(await page.locator('#clocks .clock-time').allTextContents(), ['0:06.0', '0:06.0']);
      // Neither clock runs before the first move.
      assert.equal(await page.locator('#clocks .clock.running').count(), 0);
      await choose(page, '#level', '3');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      // The person's clock runs now, the engine's stands, and the game cannot be analysed or taken back.
      await page.waitForSelector('#clocks .clock.running[data-side="w"]');
      assert.equal(await page.isDisabled('#analyse'), true);
      assert.equal(await page.isDisabled('#take-back'), true);
      await page.screenshot({ path: join(RESULTS, 'clock.png') });
      const go = (await goCommands(page))[0];
      const times = go.match(/^go nodes \d+ wtime (\d+) btime (\d+) winc 0 binc 0$/);
      assert.ok(times, go);
      assert.equal(Number(times[1]), 6000, 'White had used nothing');
      assert.ok(Number(times[2]) <= 6000 && Number(times[2]) > 0, go);

      // The person waits: White's flag falls.
      assert.equal(await resultText(page), 'White ran out of time. Black wins.');
      assert.equal(await statusText(page), '', 'the result is said once');
      assert.deepEqual(await page.locator('#clocks .clock-time').first().textContent(), '0:00.0');
      assert.equal(await page.locator('#clocks .clock.running').count(), 0);
      assert.equal((await announced(page)).at(-1), 'White ran out of time. Black wins.');
      assert.equal(await page.getAttribute('body', 'data-engine'), 'idle');
      await page.screenshot({ path: join(RESULTS, 'clock-flag.png') });
      // The game is over: the board takes no move.
      await clickMove(page, 'd2', 'd4');
      await page.waitForTimeout(300);
      assert.equal((await moveSans(page)).length, 2);
      // Now it may be analysed.
      assert.equal(await page.isDisabled('#analyse'), false);
    });
  });

  it('offers the listed controls and refuses a custom one out of range', async () => {
    await withPage(async (page) => {
      const values = await page.locator('#time-control option').evaluateAll((options) => options.map((o) => o.value));
      assert.deepEqual(values, ['none', '1+0', '3+2', '5+3', '10+5', '15+10', 'custom']);
      assert.equal(await page.isVisible('#custom-minutes'), false, 'the custom fields only for a custom clock');
      await choose(page, '#time-control', '3+2');
      await page.locator('#clocks').waitFor({ state: 'visible' });
      assert.deepEqual(await page.locator('#clocks .clock-time').allTextContents(), ['3:00', '3:00']);
      await choose(page, '#time-control', 'custom');
      assert.equal(await page.isVisible('#custom-minutes'), true);
      await page.fill('#custom-minutes', '0');
      await page.locator('#custom-minutes').dispatchEvent('change');
      await page.waitForFunction(() => /custom clock takes/.test(document.getElementById('status').textContent));
      await choose(page, '#time-control', 'none');
      await page.locator('#clocks').waitFor({ state: 'hidden' });
    });
  });
});

describe('resigning, draws and aborts', () => {
  it('resign ends the game once confirmed; abort only before the person\'s second move; a draw the engine takes or declines by its rule', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      assert.equal(await page.isDisabled('#resign'), true, 'nothing to resign before a move');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      assert.equal(await page.isDisabled('#abort'), false, 'the engine\'s reply came, the person may still abort');
      await clickMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      assert.equal(await page.isDisabled('#abort'), true, 'the person has moved twice');
      // Resigning asks first; No leaves the game as it was.
      await page.click('#resign');
      await page.locator('#confirm').waitFor({ state: 'visible' });
      await page.click('#confirm-no');
      await page.locator('#confirm').waitFor({ state: 'hidden' });
      assert.equal(await page.isVisible('#result'), false);
      await page.click('#resign');
      await page.click('#confirm-yes');
      assert.equal(await resultText(page), 'You resigned. Black wins.');
      assert.equal(await page.isDisabled('#resign'), true);

      // Playing Black, the engine moves first: the game can still be aborted.
      await choose(page, '#colour', 'b');
      await page.click('#new-game');
      await waitForPlies(page, 1);
      await page.click('#abort');
      await page.click('#confirm-yes');
      assert.equal(await resultText(page), 'Game aborted.');
      await clickMove(page, 'e7', 'e5');
      await page.waitForTimeout(300);
      assert.equal((await moveSans(page)).length, 1, 'an aborted game takes no move');

      // Late in a level ending the engine (White) scores about 0: it takes the draw.
      // A queen up it declines, and so it does early in a game.
      const offers = [
        { fen: '4k3/8/2r5/8/8/5R2/8/4K3 w - - 0 40', takes: true },
        { fen: '4k3/8/8/8/8/8/3Q4/4K3 w - - 0 40', takes: false },
      ];
      for (const { fen, takes } of offers) {
        await setUp(page, fen);
        await waitForPlies(page, 1);
        await page.click('#offer-draw');
        if (takes) assert.equal(await resultText(page), 'Draw agreed.', fen);
        else {
          await page.waitForFunction(() => /declines the draw/.test(document.getElementById('status').textContent));
          assert.equal(await page.isVisible('#result'), false);
        }
      }
    });
  });
});

describe('looking back during a game', () => {
  it('shows earlier positions while the game goes on, takes moves only on the latest one, and returns', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '3000');
      await setUp(page, MIDDLE_GAME);
      await clickMove(page, 'f1', 'd3');
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      // Back during the engine's search: the position before the person's move, the search going on.
      await page.keyboard.press('ArrowLeft');
      await page.waitForSelector('#board[data-ply="0"]');
      assert.equal(await boardFen(page), MIDDLE_GAME);
      assert.match(await statusText(page), /^Looking back at the start; the game goes on/);
      assert.equal(await page.getAttribute('body', 'data-mode'), 'play');
      // The engine's move comes in; the board stays where the person looks.
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 2, null, { timeout: 3000 + ENGINE_MARGIN_MS });
      assert.equal(await page.getAttribute('#board', 'data-ply'), '0');
      // No move on an earlier position: the board takes none.
      await clickMove(page, 'a2', 'a3');
      await page.waitForTimeout(300);
      assert.equal((await moveSans(page)).length, 2);
      // A move picked in the list is looked at, not analysed.
      await page.click('#moves button.move[data-ply="1"]');
      await page.waitForSelector('#board[data-ply="1"]');
      assert.equal(await page.getAttribute('body', 'data-mode'), 'play');
      await page.screenshot({ path: join(RESULTS, 'look-back.png') });
      // End returns to the game, which takes the person's move.
      await page.click('#last');
      await page.waitForSelector('#board[data-ply="2"]');
      assert.match(await statusText(page), /^Your move/);
      await choose(page, '#movetime', '100');
      // A typed move is for the game even while looking back.
      await page.keyboard.press('Home');
      await page.waitForSelector('#board[data-ply="0"]');
      await page.fill('#move-text', 'a3');
      await page.press('#move-text', 'Enter');
      await waitForPlies(page, 4);
      assert.equal((await moveSans(page))[2], 'a3');
      assert.equal(await page.getAttribute('#board', 'data-ply'), '4');
    });
  });
});

// The page's accessibility tree as chromium gives it to screen readers.
async function accessibilityTree(page) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes.filter((n) => !n.ignored).map((n) => ({ role: n.role?.value, name: n.name?.value ?? '' }));
}

describe('for those who do not see the board', () => {
  it('the board is a grid of named squares, played by the arrow keys and Enter; every move and the result are announced', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      const tree = await accessibilityTree(page);
      const cells = tree.filter((n) => n.role === 'gridcell').map((n) => n.name);
      assert.equal(cells.length, 64);
      assert.deepEqual([cells[0], cells[4], cells[36], cells[60]], ['a8, black rook', 'e8, black king', 'e4, empty', 'e1, white king']);
      // Nothing left of the drawn board's pictures and letters.
      assert.equal(tree.filter((n) => n.role === 'image' && !n.name).length, 0);
      // Every control has a name.
      const controls = ['button', 'combobox', 'checkbox', 'textbox', 'spinbutton', 'tab', 'gridcell', 'grid'];
      const unnamed = tree.filter((n) => controls.includes(n.role) && !n.name.trim());
      assert.deepEqual(unnamed, []);

      // The keys: into the board, to e2, pick up, two squares up, put down.
      await page.focus('#board-keys [tabindex="0"]');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.square), 'e2');
      await page.keyboard.press('Enter');
      assert.equal(await page.getAttribute('#board-keys [data-square="e2"]', 'aria-label'), 'e2, white pawn, picked up');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      await page.screenshot({ path: join(RESULTS, 'keyboard-focus.png') });
      await page.keyboard.press('Enter');
      await waitForPlies(page, 2);
      assert.equal((await moveSans(page))[0], 'e4');
      // The focus stays on the board, on the square the piece went to.
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'e4, white pawn');
      // Space works as Enter: the knight from g1 to f3.
      for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight', ' ', 'ArrowUp', 'ArrowUp', 'ArrowLeft', ' '])
        await page.keyboard.press(key);
      await waitForPlies(page, 4);
      assert.equal((await moveSans(page))[2], 'Nf3');
      const said = await announced(page);
      assert.equal(said[0], 'White: Pawn to e4.');
      assert.match(said[1], /^Black: /);
      assert.equal(said[2], 'White: Knight to f3.');
      assert.equal(said.length, 4);

      // The position in words, on request (the key d, or the button).
      await page.keyboard.press('d');
      await page.locator('#description').waitFor({ state: 'visible' });
      assert.match(await page.textContent('#description'), /^White: king e1, queen d1, .*knights b1 and f3, .*White to move\.$/);
    });
  });

  it('announces the result of a game, once', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await setUp(page, '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
      await clickMove(page, 'a1', 'a8');
      assert.equal(await resultText(page), 'Checkmate. White wins.');
      assert.deepEqual(await announced(page), ['White: Rook to a8, checkmate. Checkmate. White wins.']);
      assert.equal(await statusText(page), '');
      assert.equal(await page.isVisible('#status'), false);
      await page.screenshot({ path: join(RESULTS, 'result.png') });
    });
  });
});

// Buttons whose label takes more than one line: on one line, the boxes of
// its words go from left to right; a wrap goes back to the left.
const wrappedButtons = (page) => page.evaluate(() => [...document.querySelectorAll('button, label.file-button')]
  .filter((b) => b.offsetParent !== null && b.getBoundingClientRect().width > 0)
  .filter((b) => {
    const walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT);
    const boxes = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(node);
      boxes.push(...[...range.getClientRects()].filter((r) => r.width > 0));
    }
    return boxes.some((box, i) => i > 0 && box.left < boxes[i - 1].left);
  }).map((b) => b.id || b.textContent.trim()));

describe('on a phone', () => {
  for (const width of [360, 390]) {
    it(`at ${width} px: no button wraps, the moves and the engine are a tab under the board, the help is a dialog about touch`, async () => {
      await withPage(async (page) => {
        await choose(page, '#movetime', '100');
        await tapMove(page, 'e2', 'e4');
        await waitForPlies(page, 2);
        await page.evaluate(() => window.scrollTo(0, 0));
        const screen = await page.evaluate(() => window.innerHeight);
        // The tabs are in sight without scrolling past the board, and so is the panel under them.
        for (const tab of ['#tab-moves', '#tab-engine']) {
          const box = await page.locator(tab).boundingBox();
          assert.ok(box.y + box.height <= screen, `${tab} ends at ${box.y + box.height} of ${screen} px`);
        }
        assert.deepEqual(await wrappedButtons(page), []);
        await page.screenshot({ path: join(RESULTS, `phone-${width}.png`) });
        await page.locator('#tab-moves').tap();
        await page.locator('#moves-panel').waitFor({ state: 'visible' });
        const moves = await page.locator('#moves button.move').first().boundingBox();
        assert.ok(moves.y + moves.height <= screen, `the first move ends at ${moves.y + moves.height} of ${screen} px`);
        assert.deepEqual(await wrappedButtons(page), [], '#tab-moves');
        await page.screenshot({ path: join(RESULTS, `phone-${width}-moves.png`) });

        await page.locator('#tab-engine').tap();
        await page.locator('#engine-panel').waitFor({ state: 'visible' });
        assert.equal(await page.isVisible('#moves-panel'), false);
        assert.ok((await page.locator('#engine-panel').boundingBox()).y < screen);
        for (const tab of ['#tab-game', '#tab-analysis', '#tab-position']) {
          await page.locator(tab).tap();
          assert.deepEqual(await wrappedButtons(page), [], tab);
        }

        await page.locator('#tab-game').tap();
        await page.locator('#help-button').tap();
        await page.locator('#help').waitFor({ state: 'visible' });
        assert.equal(await page.evaluate(() => document.getElementById('help').matches(':modal')), true);
        assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('help'), '::backdrop').backgroundColor), 'rgba(0, 0, 0, 0.55)');
        assert.equal(await page.locator('#help .touch-only').isVisible(), true);
        assert.equal(await page.locator('#help .keys-only').isVisible(), false);
        await page.screenshot({ path: join(RESULTS, `phone-${width}-help.png`) });
        await page.locator('#help [data-action="help"]').tap();
        await page.locator('#help').waitFor({ state: 'hidden' });
      // The smaller phone in the light theme, the other in the dark.
      }, { ...PHONE, viewport: { width, height: width === 360 ? 740 : 844 }, colorScheme: width === 360 ? 'light' : 'dark' });
    });
  }
});

describe('the board stays where it is', () => {
  it('when the evaluation bar is turned on, at any width', async () => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 900, height: 800 }, { width: 390, height: 844 }]) {
      await withPage(async (page) => {
        await choose(page, '#movetime', '100');
        await page.click('#analyse');
        await page.waitForFunction(() => document.body.dataset.engine === 'searching');
        const place = () => page.evaluate(() => {
          const r = document.getElementById('board').getBoundingClientRect();
          return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
        });
        if (await page.isVisible('#tab-analysis')) await page.click('#tab-analysis');
        await page.locator('#show-bar').uncheck();
        await page.locator('#eval-bar').waitFor({ state: 'hidden' });
        const without = await place();
        await page.locator('#show-bar').check();
        await page.locator('#eval-bar').waitFor({ state: 'visible' });
        assert.deepEqual(await place(), without, `${viewport.width} px`);
      }, { viewport });
    }
  });
});

describe('look and sound', () => {
  it('follows a dark system, switches, and keeps the choice; sounds for moves, captures and the end, off by a switch that is kept; figurines', async () => {
    await withPage(async (page) => {
      const background = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      assert.equal(await background(), 'rgb(13, 17, 23)', 'dark, as the system');
      await page.screenshot({ path: join(RESULTS, 'dark.png') });
      await choose(page, '#theme', 'light');
      await page.waitForFunction(() => getComputedStyle(document.documentElement).backgroundColor === 'rgb(246, 248, 250)');

      await choose(page, '#movetime', '100');
      await setUp(page, '4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1');
      await clickMove(page, 'e4', 'd5');
      await waitForPlies(page, 2);
      assert.equal((await page.getAttribute('body', 'data-sounds')).split(' ')[0], 'capture');
      assert.equal(await page.locator('#announcer p').count(), 2);
      const sounds = await page.getAttribute('body', 'data-sounds');
      await page.locator('#figurines').check();
      await page.locator('#sound').uncheck();
      await page.waitForFunction(() => document.querySelector('#moves button.move[data-ply="2"]').textContent.startsWith('\u2654'));
      await clickMove(page, 'e1', 'e2');
      await waitForPlies(page, 4);
      assert.equal(await page.getAttribute('body', 'data-sounds'), sounds, 'no sound once switched off');

      // Kept for the next visit: light, no sound, figurines.
      await page.reload();
      await page.waitForFunction(() => ['idle', 'searching'].includes(document.body.dataset.engine));
      assert.equal(await background(), 'rgb(246, 248, 250)');
      assert.equal(await page.isChecked('#sound'), false);
      assert.equal(await page.isChecked('#figurines'), true);
      await choose(page, '#theme', 'system');
      await page.waitForFunction(() => getComputedStyle(document.documentElement).backgroundColor === 'rgb(13, 17, 23)');
    }, { colorScheme: 'dark' });
  });

  it('plays a sound of its kind for a move, a capture, a check and the end', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      const cases = [
        { fen: '4k3/8/8/8/8/8/P7/4K3 w - - 0 1', move: ['a2', 'a3'], sound: 'move' },
        { fen: '4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1', move: ['e4', 'd5'], sound: 'capture' },
        { fen: '4k3/8/8/8/8/8/8/R3K3 w - - 0 1', move: ['a1', 'a8'], sound: 'check' },
        { fen: '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', move: ['a1', 'a8'], sound: 'end' },
      ];
      for (const { fen, move, sound } of cases) {
        await setUp(page, fen);
        const before = (await page.getAttribute('body', 'data-sounds') ?? '').split(' ').filter(Boolean).length;
        await clickMove(page, ...move);
        await page.waitForFunction((n) => (document.body.dataset.sounds ?? '').split(' ').filter(Boolean).length > n, before);
        // The person's move's sound, whatever the engine's reply made after it.
        assert.equal((await page.getAttribute('body', 'data-sounds')).split(' ')[before], sound, fen);
      }
    });
  });
});
