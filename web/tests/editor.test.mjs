// The board editor in Debian's chromium: pieces dragged from the palettes,
// put and erased by clicks, dragged about and off the board, the start
// position, a cleared board, the side to move and the rights to castle, a
// FEN typed; each step's FEN and verdict as the page shows them. Then the
// position analysed and played from.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { boardFen, engineLog, RESULTS, sharedBrowser, START, PHONE } from './browser.mjs';

const { withPage } = sharedBrowser();

// The centre of a square of the editor's board (White at the bottom).
async function square(page, key) {
  const box = await page.locator('#editor-board cg-board').boundingBox();
  const file = key.charCodeAt(0) - 97;
  const rank = Number(key[1]) - 1;
  return { x: box.x + (file + 0.5) * box.width / 8, y: box.y + (7.5 - rank) * box.height / 8 };
}

async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

const palette = (page, piece) => centre(page, `#editor [data-piece="${piece}"]`);
const click = async (page, key) => {
  const at = await square(page, key);
  await page.mouse.click(at.x, at.y);
};

// What a person does in the editor, step by step.
const STEPS = {
  clear: (page) => page.click('#editor [data-edit="clear"]'),
  start: (page) => page.click('#editor [data-edit="start"]'),
  dragIn: async (page, piece, key) => drag(page, await palette(page, piece), await square(page, key)),
  dragAbout: async (page, from, to) => drag(page, await square(page, from), await square(page, to)),
  dragOff: async (page, from) => drag(page, await square(page, from), await centre(page, '#editor-heading')),
  put: async (page, piece, ...keys) => {
    await page.click(`#editor [data-piece="${piece}"]`);
    for (const key of keys) await click(page, key);
    await page.click(`#editor [data-piece="${piece}"]`);
  },
  erase: async (page, ...keys) => {
    await page.click('#editor [data-tool="remove"]');
    for (const key of keys) await click(page, key);
    await page.click('#editor [data-tool=""]');
  },
  turn: (page, colour) => page.selectOption('#editor-turn', colour),
  castle: (page, right, on) => page.setChecked(`#editor input[data-right="${right}"]`, on),
  type: async (page, text) => {
    await page.fill('#editor-fen', text);
    await page.press('#editor-fen', 'Enter');
  },
};

// Each step, then the FEN shown (or the error) as the page has it.
const CASES = [
  { step: ['clear'], fen: '8/8/8/8/8/8/8/8 w - - 0 1', error: /missing white king/ },
  { step: ['dragIn', 'K', 'e1'], error: /missing black king/ },
  { step: ['dragIn', 'k', 'e8'], fen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1' },
  // The rights asked for come back with the rooks.
  { step: ['put', 'R', 'h1', 'a1'], fen: '4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1' },
  { step: ['castle', 'Q', false], fen: '4k3/8/8/8/8/8/8/R3K2R w K - 0 1' },
  { step: ['dragAbout', 'a1', 'a7'], fen: '4k3/R7/8/8/8/8/8/4K2R w K - 0 1' },
  { step: ['dragIn', 'P', 'b8'], error: /pawns/ },
  { step: ['dragOff', 'b8'], fen: '4k3/R7/8/8/8/8/8/4K2R w K - 0 1' },
  { step: ['put', 'Q', 'e5'], error: /Black is in check but it is not its turn/ },
  { step: ['turn', 'b'], fen: '4k3/R7/8/4Q3/8/8/8/4K2R b K - 0 1' },
  { step: ['erase', 'e5', 'h1'], fen: '4k3/R7/8/8/8/8/8/4K3 b - - 0 1' },
  { step: ['type', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1'], fen: '4k3/R7/8/8/8/8/8/4K3 b - - 0 1', error: /rank 1 has 7 squares/ },
  { step: ['start'], fen: START },
  { step: ['type', 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq -'], fen: 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1' },
];

describe('the board editor', () => {
  it('sets up a position step by step, each checked as the FEN box checks, and analyses it', async () => {
    await withPage(async (page) => {
      await page.click('#edit-board');
      await page.locator('#editor').waitFor({ state: 'visible' });
      assert.equal(await page.getAttribute('#editor-board', 'data-fen'), START, 'opened on the position shown');
      for (const { step: [name, ...args], fen, error } of CASES) {
        const what = `${name} ${args.join(' ')}`;
        await STEPS[name](page, ...args);
        if (fen) {
          await page.waitForFunction((fen) => document.getElementById('editor-board').dataset.fen === fen, fen, { timeout: 3000 })
            .catch(async () => assert.fail(`${what}: ${await page.getAttribute('#editor-board', 'data-fen')}, not ${fen}`));
        }
        if (error) {
          await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('editor-error').textContent), error.source, { timeout: 3000 })
            .catch(async () => assert.fail(`${what}: "${await page.textContent('#editor-error')}", not ${error}`));
        } else {
          assert.equal(await page.inputValue('#editor-fen'), fen, what);
        }
        assert.equal(await page.isVisible('#editor-error'), Boolean(error), what);
        // A position on the board with an error of its own can be neither analysed nor played.
        const valid = !error || name === 'type';
        assert.equal(await page.isEnabled('#editor [data-done="analyse"]'), valid, what);
        // The editor's board draws what its FEN says (at its next frame).
        await page.waitForFunction(() => {
          const board = document.getElementById('editor-board');
          return board.querySelectorAll('cg-board piece').length === board.dataset.fen.split(' ')[0].replace(/[\d/]/g, '').length;
        }, null, { timeout: 3000 }).catch(() => assert.fail(`${what}: the board draws another number of pieces`));
      }
      await page.screenshot({ path: join(RESULTS, 'editor.png') });

      await page.click('#editor [data-done="analyse"]');
      await page.locator('#editor').waitFor({ state: 'hidden' });
      const fen = CASES.at(-1).fen;
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.body.dataset.engine === 'searching');
      assert.equal(await boardFen(page), fen);
      const log = await engineLog(page);
      assert.equal(log.findLast((l) => l.startsWith('> position')), `> position fen ${fen}`);
      assert.equal(log.findLast((l) => l.startsWith('> go')), '> go infinite');
    });
  });

  it('plays from the position as the side chosen, and closes with Escape leaving the game as it was', async () => {
    await withPage(async (page) => {
      const cases = [
        { play: 'b', fen: '4k3/8/8/8/8/8/3QK3/8 w - - 0 1', engineMoves: true },
        { play: 'w', fen: '4k3/8/8/8/8/8/4K3/3Q4 w - - 0 1', engineMoves: false },
      ];
      for (const { play, fen, engineMoves } of cases) {
        await page.click('#edit-board');
        await STEPS.type(page, fen);
        await page.click(`#editor [data-done="${play}"]`);
        await page.waitForFunction((fen) => document.getElementById('board').dataset.start === fen, fen);
        assert.equal(await page.getAttribute('body', 'data-mode'), 'play');
        assert.match(await page.getAttribute('#board', 'class'), play === 'w' ? /orientation-white/ : /orientation-black/);
        if (engineMoves) await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1 && document.body.dataset.engine === 'idle');
        else assert.match(await page.textContent('#status'), /Your move \(White\)/);
      }
      const before = await boardFen(page);
      await page.click('#edit-board');
      await STEPS.clear(page);
      // The page's keys are not the editor's: f does not flip the board behind it.
      await page.keyboard.press('f');
      await page.keyboard.press('Escape');
      await page.locator('#editor').waitFor({ state: 'hidden' });
      assert.equal(await boardFen(page), before);
      assert.match(await page.getAttribute('#board', 'class'), /orientation-white/);
    });
  });

  it('fits a phone, where a piece is dragged in by touch', async () => {
    await withPage(async (page) => {
      await page.click('#tab-position');
      await page.click('#edit-board');
      await STEPS.clear(page);
      const from = await palette(page, 'N');
      const to = await square(page, 'c3');
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
      await touch('touchStart', [from]);
      for (let i = 1; i <= 8; i++) await touch('touchMove', [{ x: from.x + (to.x - from.x) * i / 8, y: from.y + (to.y - from.y) * i / 8 }]);
      await touch('touchEnd', []);
      await page.waitForFunction(() => document.getElementById('editor-board').dataset.fen.startsWith('8/8/8/8/8/2N5/8/8 '));
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 390, `nothing wider than the phone: ${width}`);
      const dialog = await page.locator('#editor').boundingBox();
      assert.ok(dialog.x >= 0 && dialog.x + dialog.width <= 390, JSON.stringify(dialog));
      // The board and its palettes inside the dialog's frame, beside its scroll bar.
      const inner = await page.locator('#editor').evaluate((d) => d.getBoundingClientRect().left + d.clientLeft + d.clientWidth);
      for (const part of ['#editor-board', '#editor-white']) {
        const box = await page.locator(part).boundingBox();
        assert.ok(box.x > dialog.x && box.x + box.width <= inner, `${part}: ${JSON.stringify(box)} in ${inner}`);
      }
      await page.screenshot({ path: join(RESULTS, 'editor-phone.png') });
    }, PHONE);
  });
});
