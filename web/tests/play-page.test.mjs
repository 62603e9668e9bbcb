// Playing as on a play page, in Debian's chromium: the faults of the game's
// controls that were mended (a move made while the engine loads, the colour
// chosen after a game, leaving the analysis of an imported game, a FEN set up
// in analysis, the saved games, the phone), the random colour, the asking
// before resign and abort, the rematch, premoves, the material, the engine
// hidden during a game, the analysis of the game played, the board's size,
// and the layout beside the board at three sizes (screenshots).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  boardFen, choose, clickMove, ENGINE_MARGIN_MS, engineLog, logEngineLines, MIDDLE_GAME, moveSans, PHONE, RESULTS, setUp,
  sharedBrowser, statusText, waitForEngine, waitForPlies,
} from './browser.mjs';

const shared = sharedBrowser();
const { withPage } = shared;
const ply = (page) => page.getAttribute('#board', 'data-ply');
const orientation = async (page) => ((await page.getAttribute('#board', 'class')).includes('orientation-black') ? 'b' : 'w');
const playerNames = (page) => page.locator('.player .player-name').allTextContents();
const savedCount = (page) => page.locator('#saved-list .saved').count();
const box = (page, selector) => page.locator(selector).first().boundingBox();
const confirmed = async (page, button) => {
  await page.click(button);
  await page.click('#confirm-yes');
};

describe('faults of the game\'s controls, mended', () => {
  it('a move made while the engine loads is played, and the engine answers it once ready', async () => {
    const context = await shared.session.browser.newContext({ viewport: { width: 1366, height: 900 } });
    try {
      await context.addInitScript(logEngineLines);
      // The engine's code comes late, as on a slow first visit.
      await context.route('**/engine/tarnwick*.wasm', async (route) => {
        await new Promise((resolve) => setTimeout(resolve, 2500));
        await route.continue();
      });
      const page = await context.newPage();
      await page.goto(shared.session.url);
      await page.locator('#board cg-board').waitFor();
      assert.equal(await page.getAttribute('body', 'data-engine'), 'loading');
      await clickMove(page, 'e2', 'e4');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1);
      assert.equal(await page.getAttribute('body', 'data-engine'), 'loading', 'played before the engine was there');
      assert.match(await statusText(page), /answers your move once it is ready/);
      await waitForEngine(page);
      await waitForPlies(page, 2);
    } finally {
      await context.close();
    }
  });

  it('the colour chosen after a game is the next game\'s: the board and the names stay as the game was played', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await confirmed(page, '#resign');
      await page.locator('#result').waitFor();
      await choose(page, '#colour', 'b');
      assert.equal(await orientation(page), 'w');
      assert.deepEqual(await playerNames(page), ['Tarnwick (Black)', 'You (White)']);
      assert.equal(await page.textContent('#result'), 'You resigned. Black wins.');
      await page.click('#new-game');
      await waitForPlies(page, 1);
      assert.equal(await orientation(page), 'b');
    });
  });

  it('leaving the analysis of an imported game stays at the move shown and starts no game; a FEN set up in analysis is analysed', async () => {
    await withPage(async (page) => {
      await page.fill('#pgn-import', '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *');
      await page.click('#import-pgn');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
      for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => document.getElementById('board').dataset.ply === '5');
      await page.click('#analyse');
      await page.waitForFunction(() => document.body.dataset.mode === 'play' && document.body.dataset.engine === 'idle');
      const before = (await engineLog(page)).length;
      await page.waitForTimeout(500);
      assert.equal(await ply(page), '5');
      assert.deepEqual((await engineLog(page)).slice(before).filter((l) => l.startsWith('> go')), [], 'the engine does not play');
      assert.equal((await moveSans(page)).length, 10);

      await page.click('#analyse');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
      await setUp(page, MIDDLE_GAME);
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      assert.equal(await page.getAttribute('body', 'data-mode'), 'analysis');
      assert.equal((await engineLog(page)).filter((l) => l.startsWith('> go')).at(-1), '> go infinite');
      await page.waitForTimeout(300);
      assert.deepEqual(await moveSans(page), [], 'nothing was played');
      assert.equal(await boardFen(page), MIDDLE_GAME);
    });
  });

  it('the saved games count moves, not plies nor variations, and keep no aborted game nor one resigned at once', async () => {
    await withPage(async (page) => {
      await page.fill('#pgn-import', '1. e4 e5 (1... c5 2. Nf3) 2. Nf3 Nc6 3. Bb5 *');
      await page.click('#import-pgn');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
      await page.locator('#saved-list .saved').first().waitFor();
      assert.match(await page.textContent('#saved-list .saved-about'), /^3 moves /);
      assert.equal(await savedCount(page), 1);
      await page.click('#analyse');
      await choose(page, '#movetime', '100');
      for (const ending of ['#resign', '#abort']) {
        await page.click('#new-game');
        await clickMove(page, 'd2', 'd4');
        await waitForPlies(page, 2);
        await confirmed(page, ending);
        await page.locator('#result').waitFor();
        // The list follows once the game is kept, after the frame with the result.
        await page.waitForFunction(() => document.querySelectorAll('#saved-list .saved').length === 1, null, { timeout: 5000 })
          .catch(() => {});
        assert.equal(await savedCount(page), 1, `${ending}: only the imported game is kept`);
      }
    });
  });

  it('on a phone: the analysis speaks of the buttons, resign and draw are under the board, the file letters under its first rank', async () => {
    await withPage(async (page) => {
      const board = await box(page, '#board cg-board');
      for (const id of ['#resign', '#offer-draw', '#abort']) {
        const button = await box(page, id);
        assert.ok(button.y > board.y + board.height && button.y + button.height <= 844, `${id} at ${button.y}`);
      }
      const files = await page.locator('#board coords.files coord').evaluateAll((coords) => coords.map((c) => c.getBoundingClientRect().top));
      for (const top of files) assert.ok(top >= board.y + board.height - 1, `a file letter at ${top}, the board ends at ${board.y + board.height}`);
      await page.locator('#analyse').tap();
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
      assert.match(await statusText(page), /buttons under the board/);
      assert.doesNotMatch(await statusText(page), /\u2190/);
    }, PHONE);
  });

  it('a new game starts a new announcement log', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      assert.equal(await page.locator('#announcer p').count(), 2);
      await page.click('#new-game');
      await waitForPlies(page, 0);
      assert.equal(await page.locator('#announcer p').count(), 0);
    });
  });
});

describe('as on a play page', () => {
  it('the random colour, resign and abort asked first, the rematch with the colours swapped, and its analysis from the start', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      // Tails: Black.
      await page.evaluate(() => {
        const draws = [0.9];
        Math.random = () => draws.shift() ?? 0.5;
      });
      await choose(page, '#colour', 'random');
      await waitForPlies(page, 1);
      assert.equal(await orientation(page), 'b', 'the first draw gives Black');
      await page.click('#abort');
      assert.match(await statusText(page), /^Abort this game/);
      await page.click('#confirm-no');
      assert.equal(await page.isVisible('#result'), false);
      await confirmed(page, '#abort');
      await page.locator('#result').waitFor();
      assert.equal(await page.isVisible('#rematch'), true);
      await page.click('#rematch');
      await waitForPlies(page, 0);
      assert.equal(await orientation(page), 'w', 'the rematch swaps the colours');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await confirmed(page, '#resign');
      await page.locator('#result').waitFor();
      await page.click('#analyse-game');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.getElementById('board').dataset.ply === '0');
    });
  });

  it('a premove is played once the engine has moved, and a click on the board cancels it', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '1000');
      await choose(page, '#colour', 'b');
      for (const cancel of [false, true]) {
        await setUp(page, MIDDLE_GAME);
        await page.waitForFunction(() => document.body.dataset.engine === 'searching');
        await clickMove(page, 'h7', 'h6');
        if (cancel) await clickMove(page, 'a4', 'a4');
        // Played, the premove has the engine think again: its reply comes too.
        await waitForPlies(page, cancel ? 1 : 3, 2000 + ENGINE_MARGIN_MS);
        if (cancel) {
          await page.waitForTimeout(300);
          assert.equal((await moveSans(page)).length, 1, 'the premove was cancelled');
        } else {
          assert.equal((await moveSans(page))[1], 'h6', 'the premove was played');
        }
      }
    });
  });

  it('the material beside each player, and the engine\'s score and line hidden during a game unless asked for, the choice kept', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await setUp(page, '4k3/8/8/8/8/8/PP6/RN2K3 w - - 0 1');
      assert.deepEqual(await page.locator('.player .material').allTextContents(), ['', '\u265c\u265e\u265f\u265f +10']);
      await clickMove(page, 'a2', 'a3');
      await waitForPlies(page, 2);
      assert.equal(await page.textContent('#score'), 'hidden during the game');
      assert.equal(await page.textContent('#pv'), 'hidden during the game');
      await page.check('#show-engine');
      await page.waitForFunction(() => document.getElementById('score').textContent !== 'hidden during the game');
      await page.reload();
      await waitForEngine(page);
      assert.equal(await page.isChecked('#show-engine'), true);
    });
  });
});

describe('the board and its game side by side', () => {
  const sizes = [
    { name: 'desktop-1366x768', viewport: { width: 1366, height: 768 } },
    { name: 'desktop-1920x1080', viewport: { width: 1920, height: 1080 } },
  ];
  for (const { name, viewport } of sizes) {
    it(`at ${viewport.width}x${viewport.height}: the board, the moves and the engine's lines in sight, the controls under the board`, async () => {
      await withPage(async (page) => {
        await page.fill('#pgn-import', '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O *');
        await page.click('#import-pgn');
        await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.body.dataset.engine === 'searching');
        await choose(page, '#lines-count', '2');
        await page.locator('#lines .line').first().waitFor({ timeout: ENGINE_MARGIN_MS });
        await page.click('#moves button.move[data-ply="16"]');
        const board = await box(page, '#board');
        const moves = await box(page, '#moves');
        const lines = await box(page, '#lines');
        const last = await box(page, '#moves button.move[data-ply="16"]');
        const bar = await box(page, '#resign');
        assert.ok(board.y + board.height <= viewport.height && last.y + last.height <= viewport.height, 'the board and the last move in sight');
        assert.ok(moves.x >= board.x + board.width && lines.y < moves.y, 'the moves beside the board, the lines above them');
        assert.ok(bar.y >= board.y + board.height && bar.y + bar.height <= viewport.height, 'the controls under the board');
        if (viewport.width >= 1920) assert.ok(board.width >= 800, `the board grows on a wide screen: ${board.width} px`);
        await page.screenshot({ path: join(RESULTS, `${name}.png`) });
      }, { viewport });
    });
  }

  it('the board is resized by its handle, and keeps its size at the next visit', async () => {
    await withPage(async (page) => {
      const before = await box(page, '#board');
      const handle = await box(page, '#board-resize');
      await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
      await page.mouse.down();
      await page.mouse.move(handle.x - 150, handle.y - 150, { steps: 5 });
      await page.mouse.up();
      const smaller = await box(page, '#board');
      assert.ok(Math.abs(smaller.width - (before.width - 150 - handle.width / 2)) < 12, `${before.width} -> ${smaller.width}`);
      await page.reload();
      await waitForEngine(page);
      assert.ok(Math.abs((await box(page, '#board')).width - smaller.width) < 2, 'kept');
      await page.dblclick('#board-resize');
      await page.waitForFunction((w) => Math.abs(document.getElementById('board').getBoundingClientRect().width - w) < 2, before.width);
    });
  });

  it('on a phone the tabs stay, with the game\'s buttons under the board', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      assert.equal(await page.isVisible('#tab-moves'), true);
      await page.screenshot({ path: join(RESULTS, 'phone-layout.png') });
    }, PHONE);
  });
});
