// The page as a study board in Debian's chromium, through its DOM: the move
// tree built by clicks and keys, PGN in and out without loss, games kept in
// the browser across a reload, links, several engine lines, opening names,
// and text from outside shown as text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  boardFen, choose, clickMove, ENGINE_MARGIN_MS, engineLog, MIDDLE_GAME, moveSans, PHONE, positionAfter, RESULTS,
  setUp, sharedBrowser, START, waitForEngine, waitForPlies,
} from './browser.mjs';
import { openingOf, readTable } from '../src/openings.js';

const LICHESS = readFileSync(new URL('./fixtures/lichess-study.pgn', import.meta.url), 'utf8');
const BLUNDER_GAME = '[White "W"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n';

const shared = sharedBrowser();
const { withPage } = shared;
const waitForPly = (page, ply) => page.waitForFunction((ply) => document.getElementById('board').dataset.ply === String(ply), ply);
const variations = (page) => page.locator('#moves .variation').evaluateAll((lines) => lines.map((l) => l.textContent.trim()));
const savedNames = (page) => page.locator('#saved-list .saved-name, #saved-list .saved-name-field').evaluateAll((items) =>
  items.map((i) => (i.tagName === 'INPUT' ? i.value : i.textContent)));

async function importPgn(page, text) {
  await page.fill('#pgn-import', text);
  await page.click('#import-pgn');
  await page.waitForFunction(() => document.body.dataset.mode === 'analysis' || !document.getElementById('import-error').hidden);
}

// Until the engine searches the position after these moves (in analysis).
async function waitForSearchOf(page, start, sans) {
  const { command } = positionAfter(start, sans);
  await page.waitForFunction((command) => document.body.dataset.engine === 'searching' &&
    window.engineLog.findLast((l) => l.startsWith('> position')) === `> ${command}`, command, { timeout: ENGINE_MARGIN_MS });
}

describe('the move tree', () => {
  it('takes moves at earlier positions as variations, steps and chooses among them by keys, promotes, makes main, deletes and undoes', async () => {
    await withPage(async (page) => {
      await importPgn(page, '1. e4 e5 2. Nf3 Nc6 *');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await waitForPly(page, 2);
      // Two other moves after 1... e5, on the board: variations; the game stays.
      await clickMove(page, 'd2', 'd4');
      await waitForPly(page, 3);
      await waitForSearchOf(page, START, ['e4', 'e5', 'd4']);
      await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 2);
      await clickMove(page, 'b1', 'c3');
      await waitForSearchOf(page, START, ['e4', 'e5', 'Nc3']);
      // The game's own move played again is a step along it, not a third variation.
      await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 2);
      await clickMove(page, 'g1', 'f3');
      await waitForSearchOf(page, START, ['e4', 'e5', 'Nf3']);
      assert.deepEqual(await moveSans(page), ['e4', 'e5', 'Nf3', 'Nc6']);
      assert.deepEqual(await variations(page), ['2. d4', '2. Nc3']);

      // Down and up choose among the moves at that point; the analysis and the explorer follow.
      for (const [key, sans] of [['ArrowDown', ['e4', 'e5', 'd4']], ['ArrowDown', ['e4', 'e5', 'Nc3']], ['ArrowUp', ['e4', 'e5', 'd4']]]) {
        await page.keyboard.press(key);
        await waitForSearchOf(page, START, sans);
        assert.equal(await boardFen(page), positionAfter(START, sans).fen);
        await page.waitForSelector('#book-explorer[data-ply="3"]:is([data-state="moves"], [data-state="out"])');
      }
      assert.equal(await page.locator('#moves .var-move.current').textContent(), '2. d4');

      // 2. Nc3 moves up one place, then becomes the main line.
      await page.click('#moves .var-move >> text="2. Nc3"');
      await waitForSearchOf(page, START, ['e4', 'e5', 'Nc3']);
      await page.click('#promote');
      await page.waitForFunction(() => document.querySelector('#moves .variation').textContent.trim() === '2. Nc3');
      assert.deepEqual(await variations(page), ['2. Nc3', '2. d4']);
      await page.click('#make-main');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 3);
      assert.deepEqual(await moveSans(page), ['e4', 'e5', 'Nc3']);
      assert.deepEqual(await variations(page), ['2. Nf3 Nc6', '2. d4']);
      await page.screenshot({ path: join(RESULTS, 'study-tree.png') });

      // Deleted with the moves after it, and back with Undo.
      await page.click('#moves .var-move >> text="2. Nf3"');
      await waitForSearchOf(page, START, ['e4', 'e5', 'Nf3']);
      await page.click('#delete-move');
      await page.waitForFunction(() => document.querySelectorAll('#moves .variation').length === 1);
      assert.deepEqual(await variations(page), ['2. d4']);
      assert.match(await page.textContent('#status'), /2 moves deleted/);
      await waitForSearchOf(page, START, ['e4', 'e5']);
      await page.click('#undo-edit');
      await page.waitForFunction(() => document.querySelectorAll('#moves .variation').length === 2);
      assert.deepEqual(await variations(page), ['2. Nf3 Nc6', '2. d4']);
      assert.deepEqual(await moveSans(page), ['e4', 'e5', 'Nc3']);
      await waitForSearchOf(page, START, ['e4', 'e5', 'Nf3']);
    });
  });
});

describe('PGN in and out', () => {
  it('a lichess game comes back byte for byte, shows its tags and comments, and the box follows the game', async () => {
    await withPage(async (page) => {
      await page.setInputFiles('#pgn-file', { name: 'lichess.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(LICHESS) });
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.querySelectorAll('#moves button.move').length === 34);
      const info = await page.textContent('#game-info');
      for (const text of ['alice_k', 'b0b', '0-1', 'Rated Blitz game', '2024.03.09']) assert.ok(info.includes(text), `${text} in "${info}"`);
      const comments = await page.locator('#moves .comment').allTextContents();
      assert.ok(comments.includes('A quiet Italian.'), comments.join(' | '));
      assert.ok(comments.includes('(0.25 → -0.20) Inaccuracy. c3 was best.'), comments.join(' | '));
      assert.ok(comments.includes('The main line.'), 'a comment inside a variation');
      assert.ok(!comments.some((c) => c.includes('[%clk')), 'the commands of other programs are not shown');
      assert.deepEqual(await variations(page), ['4. c3 Nf6 (4... d6 5. d4 exd4 6. cxd4 Bb6) 5. d4 exd4 6. cxd4 Bb4+ The main line.',
        '17. Qxe3 Qxd3 18. Qxd3 Rxd3 =']);
      await page.locator('#moves').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(RESULTS, 'study-import.png') });

      await page.click('#copy-pgn');
      await page.locator('#pgn').waitFor({ state: 'visible' });
      assert.equal(await page.inputValue('#pgn'), LICHESS);

      // A move played now shows in the box at once: a variation before the first move.
      await clickMove(page, 'd2', 'd4');
      await page.waitForFunction(() => /\n\{ A quiet Italian\. \} 1\. e4 .*\(1\. d4/.test(document.getElementById('pgn').value));
    });
  });

  it('writes the review\'s marks as NAGs and the engine\'s scores as [%eval]; a new set-up replaces the box\'s game', async () => {
    await withPage(async (page) => {
      await importPgn(page, BLUNDER_GAME);
      await choose(page, '#review-time', '100');
      await page.click('#review');
      await page.locator('#review-summary').waitFor({ state: 'visible', timeout: 8 * (100 + ENGINE_MARGIN_MS) });
      await page.click('#copy-pgn');
      const pgn = await page.inputValue('#pgn');
      assert.match(pgn, /3\.\.\. Nf6 \$4 \{ \[%eval #1\] \} 4\. Qxf7# 1-0\n$/);
      assert.match(pgn, /1\. e4 \{ \[%eval -?\d+\.\d\d\] \} 1\.\.\. e5/);
      assert.match(pgn, /^\[White "W"\]\n\[Black "B"\]\n\n/);
      await page.click('#analyse');
      await setUp(page, MIDDLE_GAME);
      await page.waitForFunction((fen) => document.getElementById('pgn').value.includes(`[FEN "${fen}"]`), MIDDLE_GAME);
      assert.doesNotMatch(await page.inputValue('#pgn'), /Nf6/);
    });
  });
});

describe('games kept in the browser', () => {
  it('a reload keeps the game, the move shown and the settings; the saved games open, take a new name and go', async () => {
    const context = await shared.session.browser.newContext({ viewport: { width: 1200, height: 900 } });
    try {
      const page = await context.newPage();
      await page.goto(shared.session.url);
      await waitForEngine(page);
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await clickMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      // During the game a move picked in the list is looked back at; Analyse goes on from there.
      await page.click('#moves button.move[data-ply="2"]');
      await waitForPly(page, 2);
      await page.click('#analyse');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
      await waitForPly(page, 2);
      await clickMove(page, 'd2', 'd4');
      await waitForPly(page, 3);
      await choose(page, '#lines-count', '2');
      const sans = await moveSans(page);
      const shown = await boardFen(page);

      await page.reload();
      await waitForEngine(page);
      assert.deepEqual(await moveSans(page), sans);
      assert.deepEqual(await variations(page), ['2. d4']);
      assert.equal(await boardFen(page), shown);
      assert.equal(await page.getAttribute('body', 'data-mode'), 'analysis');
      assert.equal(await page.inputValue('#movetime'), '100');
      assert.equal(await page.inputValue('#lines-count'), '2');

      // A new game does not replace the one before in the list.
      await page.click('#analyse');
      await page.click('#new-game');
      await waitForPlies(page, 0);
      await clickMove(page, 'c2', 'c4');
      await waitForPlies(page, 2);
      // The game is kept once the frame with the engine's answer is drawn; the list follows.
      await page.waitForFunction(() => document.querySelectorAll('#saved-list .saved').length === 2, null, { timeout: 5000 }).catch(() => {});
      const names = await savedNames(page);
      assert.equal(names.length, 2);
      assert.match(names[0], /^1\. c4 /);
      assert.match(names[1], /^1\. e4 \S+ 2\. Nf3/);
      await page.locator('#saved-games').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(RESULTS, 'study-saved.png') });

      await page.click('#saved-list li:nth-child(2) .saved-name');
      await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n, sans.length);
      assert.deepEqual(await moveSans(page), sans);
      await page.click('#saved-list li:nth-child(2) .saved-rename');
      await page.fill('#saved-list .saved-name-field', 'My English <b>not bold</b>');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => [...document.querySelectorAll('#saved-list .saved-name')].some((b) => b.textContent.startsWith('My English')));
      assert.ok((await savedNames(page)).includes('My English <b>not bold</b>'));
      await page.click('#saved-list li:has-text("My English") .saved-delete');
      await page.waitForFunction(() => document.querySelectorAll('#saved-list li').length === 1);
      await page.reload();
      await waitForEngine(page);
      assert.equal((await savedNames(page)).length, 1);
      assert.deepEqual(await moveSans(page), sans);
    } finally {
      await context.close();
    }
  });

  it('storage that is full or refused is reported, and the page goes on playing', async () => {
    const breakers = {
      full: () => {
        Storage.prototype.setItem = () => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        };
      },
      refused: () => {
        Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
      },
    };
    for (const [name, breaker] of Object.entries(breakers)) {
      const context = await shared.session.browser.newContext();
      await context.addInitScript(breaker);
      try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(String(error)));
        await page.goto(shared.session.url);
        await waitForEngine(page);
        await page.locator('#notice').waitFor({ state: 'visible' });
        assert.match(await page.textContent('#notice-text'), name === 'full' ? /storage for this page is full/ : /refuses the page its storage/, name);
        await choose(page, '#movetime', '100');
        await clickMove(page, 'e2', 'e4');
        await waitForPlies(page, 2);
        await page.click('#notice-close');
        await page.locator('#notice').waitFor({ state: 'hidden' });
        assert.deepEqual(errors, [], name);
      } finally {
        await context.close();
      }
    }
  });
});

describe('links', () => {
  it('a copied link opens the game at its move in another page, beside the saved games; a damaged or huge one is refused', async () => {
    const context = await shared.session.browser.newContext({ viewport: { width: 1200, height: 900 } });
    try {
      const page = await context.newPage();
      await page.goto(shared.session.url);
      await waitForEngine(page);
      await importPgn(page, `[SetUp "1"]\n[FEN "${MIDDLE_GAME}"]\n\n7. Bd3 dxc4 8. Bxc4 a6 *`);
      const sans = ['Bd3', 'dxc4', 'Bxc4', 'a6'];
      for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
      await waitForPly(page, 3);
      await page.click('#copy-link');
      const link = await page.inputValue('#link');
      assert.ok(link.startsWith(shared.session.url) && link.includes('#'), link);

      const other = await context.newPage();
      await other.goto(link);
      await waitForEngine(other);
      assert.deepEqual(await moveSans(other), sans);
      assert.equal(await other.getAttribute('#board', 'data-start'), MIDDLE_GAME);
      assert.equal(await boardFen(other), positionAfter(MIDDLE_GAME, sans, 3).fen);
      assert.equal(await other.getAttribute('body', 'data-mode'), 'analysis');
      assert.equal(new URL(other.url()).hash, '', 'a reload does not add it again');
      assert.equal((await savedNames(other)).length, 2);

      const refused = [
        [`${shared.session.url}#moves=${Array(100000).fill('g1f3').join('.')}`, /characters long; the page opens links of games up to 5,000 moves/],
        [`${shared.session.url}#moves=e2e4.e7e5.e1e3`, /move 3 \("e1e3"\) is not a legal move/],
      ];
      for (const [url, why] of refused) {
        const started = Date.now();
        await other.goto(url);
        await waitForEngine(other);
        await other.locator('#notice').waitFor({ state: 'visible' });
        assert.match(await other.textContent('#notice-text'), why);
        console.log(`  a refused link answered in ${Date.now() - started} ms`);
        // The page goes on with the game open before.
        assert.deepEqual(await moveSans(other), sans);
      }
    } finally {
      await context.close();
    }
  });
});

describe('several lines', () => {
  it('shows three lines with their scores, best first, found by searches over the moves not yet shown; a click plays one', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await setUp(page, MIDDLE_GAME);
      await choose(page, '#lines-count', '3');
      await page.click('#analyse');
      // Three lines, each searched at least four plies deep.
      await page.waitForFunction(() => {
        const lines = [...document.querySelectorAll('#lines li')];
        return lines.length === 3 && lines.every((l) => Number(l.dataset.depth) >= 4);
      }, null, { timeout: 60000 });
      const lines = await page.locator('#lines li').evaluateAll((items) => items.map((l) => ({
        score: l.dataset.score, first: l.querySelector('.line-move').textContent, ucis: l.querySelector('.line-move').dataset.ucis,
      })));
      const value = (score) => (score.startsWith('#') ? Math.sign(Number(score.slice(1))) * 1e6 : Number(score));
      for (let i = 1; i < lines.length; i++) assert.ok(value(lines[i - 1].score) >= value(lines[i].score), JSON.stringify(lines));
      assert.equal(new Set(lines.map((l) => l.first)).size, 3, 'three different moves');
      const log = await engineLog(page);
      assert.ok(log.some((l) => /^> go depth \d+ searchmoves /.test(l)), 'searched again over the other moves');
      await page.screenshot({ path: join(RESULTS, 'study-lines.png') });

      // The lines change as the search deepens: the move is read as it is clicked.
      const clicked = await page.evaluate(() => {
        const move = document.querySelector('#lines li:nth-child(2) .line-move');
        move.click();
        return move.dataset.ucis;
      });
      await waitForPly(page, 1);
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      assert.equal((await engineLog(page)).findLast((l) => l.startsWith('> position')), `> position fen ${MIDDLE_GAME} moves ${clicked}`);
    });
  });
});

describe('opening names', () => {
  const table = readTable(JSON.parse(readFileSync(new URL('../dist/openings.json', import.meta.url), 'utf8')));

  for (const [name, options, shot] of [['desktop', {}, 'study-opening.png'], ['phone', PHONE, 'study-opening-phone.png']]) {
    it(`names the opening reached by a transposition, and each move of the explorer (${name})`, async () => {
      const expected = openingOf(table, positionAfter(START, ['d4', 'd5', 'Nf3']).fen);
      assert.ok(expected, 'the catalogue names 1. d4 d5 2. Nf3');
      await withPage(async (page) => {
        // On a phone the import is under the Games tab, the moves and the book under Moves.
        if (name === 'phone') await page.locator('#tab-position').tap();
        await importPgn(page, '1. Nf3 d5 2. d4 *');
        if (name === 'phone') await page.locator('#tab-moves').tap();
        await page.keyboard.press('End');
        await waitForPly(page, 3);
        await page.waitForFunction((name) => document.getElementById('opening').dataset.name === name, expected.name);
        assert.equal(await page.textContent('#opening'), `${expected.code} ${expected.name}`);
        // Each book move with the name it leads to (the book's lines go by move order: one back, 1. Nf3 d5 is in them).
        await page.keyboard.press('ArrowLeft');
        await page.waitForSelector('#book-explorer[data-ply="2"][data-state="moves"]');
        const named = await page.locator('#book-moves tbody tr').evaluateAll((rows) => rows.map((r) =>
          [r.querySelector('button').dataset.uci, r.querySelector('.book-opening')?.textContent ?? null]));
        assert.ok(named.length > 0 && named.some(([, text]) => text), JSON.stringify(named));
        for (const [uci, text] of named) {
          const { fen } = positionAfter(START, ['Nf3', 'd5', { from: uci.slice(0, 2), to: uci.slice(2, 4) }]);
          const known = openingOf(table, fen);
          assert.equal(text, known ? `${known.code} ${known.name}` : null, uci);
        }
        if (name === 'phone') {
          const width = await page.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(width <= 390, `the page is ${width} px wide`);
        }
        await page.keyboard.press('ArrowRight');
        await page.waitForFunction((name) => document.getElementById('opening').dataset.name === name, expected.name);
        await page.locator('#opening').scrollIntoViewIfNeeded();
        await page.screenshot({ path: join(RESULTS, shot), fullPage: name === 'phone' });
      }, options);
    });
  }
});

describe('text from outside is data', () => {
  it('tags, comments and names holding markup are shown as text; a 10 MB paste is refused at once', async () => {
    const markup = '<img src=x onerror=alert(1)>';
    await withPage(async (page) => {
      let dialogs = 0;
      page.on('dialog', (dialog) => {
        dialogs += 1;
        dialog.dismiss();
      });
      await importPgn(page, `[White "${markup}"]\n[Black "B"]\n[Event "${markup}"]\n\n{ ${markup} } 1. e4 { ${markup} } *`);
      assert.ok((await page.textContent('#game-info')).includes(markup));
      assert.deepEqual(await page.locator('#moves .comment').allTextContents(), [markup, markup]);
      assert.ok((await page.textContent('#saved-list')).includes(markup), 'the saved game is named by its players');
      assert.equal(await page.locator('img').count(), 0, 'no element made from the text');
      await page.locator('#moves').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(RESULTS, 'study-markup.png') });

      // Ten megabytes pasted into the box, and a file over the bound: refused
      // with a sentence, the box left as it was, and the page answers the next key.
      const big = '1. e4 e5 '.repeat(10 * 1024 * 1024 / 9);
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.getElementById('pgn-import').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, big);
      await page.locator('#import-error').waitFor({ state: 'visible' });
      assert.match(await page.textContent('#import-error'), /This text is 10\.\d MB long; the page reads games of up to 1 MB/);
      assert.equal((await page.inputValue('#pgn-import')).length < 1000, true);
      await page.fill('#pgn-import', '');
      await page.setInputFiles('#pgn-file', { name: 'big.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(big.slice(0, 1500000)) });
      await page.waitForFunction(() => /^This text is 1\.5 MB/.test(document.getElementById('import-error').textContent));
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.getElementById('board').classList.contains('orientation-black'));
      assert.deepEqual(await moveSans(page), ['e4']);
      assert.equal(dialogs, 0);
    });
  });
});
