// The review's figures and "learn from your mistakes" in Debian's chromium:
// each side's average loss and accuracy after a review of a game with a
// known blunder, its position offered again with nothing of the engine's
// answer in sight, moves tried and judged by the engine, the answer shown.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { choose, clickMove, ENGINE_MARGIN_MS, engineLog, positionAfter, RESULTS, sharedBrowser, START } from './browser.mjs';

// Black's third move walks into mate in one.
const BLUNDER_GAME = '[White "W"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n';
const SANS = ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6', 'Qxf7#'];
const { withPage } = sharedBrowser();

const verdict = (page) => page.textContent('#lesson-verdict');

describe('learning from the review', () => {
  it('gives each side its figures, offers Black\'s blunder again, and judges the moves tried', async () => {
    await withPage(async (page) => {
      await page.fill('#pgn-import', BLUNDER_GAME);
      await page.click('#import-pgn');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 7);
      await choose(page, '#review-time', '100');
      await page.click('#review');
      await page.locator('#review-figures').waitFor({ state: 'visible', timeout: 8 * (100 + ENGINE_MARGIN_MS) });
      const figures = {};
      for (const side of ['w', 'b']) {
        const row = `#review-figures tr[data-side="${side}"]`;
        figures[side] = { acpl: await page.textContent(`${row} td.acpl`), accuracy: await page.textContent(`${row} td.accuracy`) };
        assert.match(figures[side].acpl, /^\d+ cp$/);
        assert.match(figures[side].accuracy, /^\d+ %$/);
      }
      // Black let a mate in: its three moves lose at least the ten pawns of
      // the capped mate less White's edge after 1. e4, which moves by some
      // centipawns with the depth the search reaches in its time (a third of
      // 1000 - 10 is 330): 300 leaves room for an edge of up to a pawn.
      assert.ok(parseInt(figures.b.acpl, 10) >= 300, figures.b.acpl);
      assert.ok(parseInt(figures.b.accuracy, 10) < parseInt(figures.w.accuracy, 10), JSON.stringify(figures));
      assert.match(await page.textContent('#review-figures tr[data-side="b"] button'), /^Find better moves \(\d\)$/);

      await page.click('#review-figures tr[data-side="b"] button');
      await page.locator('#lesson').waitFor({ state: 'visible' });
      const before = positionAfter(START, SANS, 5);
      await page.waitForFunction((fen) => document.getElementById('board').dataset.fen === fen, before.fen);
      assert.match(await page.textContent('#lesson-prompt'), /The game went 3\.\.\. Nf6\?\?\. Find a better move for Black\./);
      // Nothing gives the answer away: no arrow, no score, no search.
      assert.equal(await page.getAttribute('#board', 'data-arrow'), '');
      assert.equal(await page.getAttribute('#eval-bar', 'data-score'), '');
      assert.equal(await page.getAttribute('body', 'data-engine'), 'idle');

      const tries = [
        { from: 'g8', to: 'f6', verdict: /^Nf6 is the game's move\. Try another\.$/, searched: false },
        // Still mate in one.
        { from: 'a7', to: 'a6', verdict: /^a6 gives away \d+ points of the chances\. Try another move\.$/, searched: true },
        { from: 'g7', to: 'g6', verdict: /^g6 is good/ },
      ];
      for (const t of tries) {
        const start = (await engineLog(page)).length;
        await clickMove(page, t.from, t.to);
        await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('lesson-verdict').textContent), t.verdict.source,
          { timeout: ENGINE_MARGIN_MS }).catch(async () => assert.fail(`${t.from}${t.to}: "${await verdict(page)}"`));
        // The board stays on the lesson's position, the game as it was.
        assert.equal(await page.getAttribute('#board', 'data-fen'), before.fen);
        assert.equal(await page.locator('#moves button.move').count(), SANS.length);
        const log = (await engineLog(page)).slice(start);
        if (t.searched !== undefined) assert.equal(log.includes(`> position fen ${before.fen} moves ${t.from}${t.to}`), t.searched, log.join(' | '));
      }
      // Once the board has put the piece tried back (its animation).
      await page.waitForTimeout(400);
      await page.screenshot({ path: join(RESULTS, 'lesson.png') });

      // The answer, and with it the engine's arrow.
      await page.click('#lesson [data-lesson="reveal"]');
      await page.waitForFunction(() => /^The engine's move: \S+\.$/.test(document.getElementById('lesson-answer').textContent));
      await page.waitForFunction(() => document.getElementById('board').dataset.arrow !== '');
      // Done: the analysis goes on from the position.
      const count = Number((await page.textContent('#review-figures tr[data-side="b"] button')).match(/\d/)[0]);
      for (let i = 0; i < count; i++) await page.click('#lesson [data-lesson="next"]');
      await page.locator('#lesson').waitFor({ state: 'hidden' });
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');

      // A step away ends a lesson.
      await page.click('#review-figures tr[data-side="b"] button');
      await page.locator('#lesson').waitFor({ state: 'visible' });
      await page.keyboard.press('Home');
      await page.locator('#lesson').waitFor({ state: 'hidden' });
    });
  });
});
