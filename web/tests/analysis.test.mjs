// The analysis tools in Debian's chromium: the evaluation bar and the arrow
// against the engine's reports, the graph, the review of a game with a known
// blunder, PGN import and the keys. Driven through the DOM; the engine's side
// is read from the log of the lines between the page and its engine.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Chess } from 'chess.js';
import {
  boardFen, choose, clickMove, ENGINE_MARGIN_MS, engineLog, MIDDLE_GAME, moveSans, positionAfter, RESULTS, setUp,
  sharedBrowser, START, waitForPlies,
} from './browser.mjs';

// Black's third move walks into mate in one.
const BLUNDER_GAME = '[White "W"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n';
const BLUNDER_SANS = ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6', 'Qxf7#'];

const shared = sharedBrowser();
const { withPage } = shared;

const boardPly = (page) => page.locator('#board').getAttribute('data-ply').then(Number);
const waitForPly = (page, ply) => page.waitForFunction((ply) => document.getElementById('board').dataset.ply === String(ply), ply);

async function importPgn(page, text) {
  await page.fill('#pgn-import', text);
  await page.click('#import-pgn');
  await page.waitForFunction(() => document.body.dataset.mode === 'analysis' || !document.getElementById('import-error').hidden);
}

// The engine's latest report with a score and a line since the last "go"
// (before the entry end of the log): { score: 'cp 31'|'mate 1', pv: [...] }.
// Runs in the page too.
function latestReport(log = window.engineLog, end = log.length) {
  for (let i = end - 1; i >= 0 && !log[i].startsWith('> go'); i--) {
    const match = log[i].match(/^< info .*score (cp -?\d+|mate -?\d+).* pv (.+)$/);
    if (match) return { score: match[1], pv: match[2].split(' ') };
  }
  return null;
}

// What the bar should say of a report, from White's side: "+0.31", "#-2".
function whiteText(score, turn) {
  const [kind, value] = score.split(' ');
  const n = Number(value) * (turn === 'w' ? 1 : -1);
  if (kind === 'mate') return `#${n}`;
  return `${n > 0 ? '+' : n < 0 ? '-' : ''}${(Math.abs(n) / 100).toFixed(2)}`;
}

// The squares of the arrows chessground drew, read from its SVG (a square's
// centre is at file - 3.5, 3.5 - rank with White at the bottom). Runs in the page.
function drawnArrowsInPage() {
  const board = document.getElementById('board');
  const white = board.classList.contains('orientation-white');
  const square = (x, y) => {
    const file = Math.round(x + 3.5);
    const rank = Math.round(3.5 - y);
    return white ? 'abcdefgh'[file] + (rank + 1) : 'abcdefgh'[7 - file] + (8 - rank);
  };
  return [...board.querySelectorAll('svg.cg-shapes line')].map((l) => {
    const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((a) => Number(l.getAttribute(a)));
    return square(x1, y1) + square(x2, y2);
  });
}

const drawnArrows = (page) => page.evaluate(drawnArrowsInPage);

// Until the bar, the board's arrow and the arrow chessground has drawn all
// show the engine's latest report for the position on the board, read at one
// moment: the analysis goes on reporting, and chessground draws a frame after
// it is told. Returns that report with the bar's text and the arrows drawn.
async function waitForBarAndArrow(page) {
  const handle = await page.waitForFunction(([latest, text, drawn]) => {
    const report = new Function(`return (${latest})()`)();
    if (!report) return false;
    const board = document.getElementById('board');
    const turn = board.dataset.fen.split(' ')[1];
    const expected = new Function(`return (${text})`)()(report.score, turn);
    const bar = document.getElementById('eval-bar');
    const arrow = report.pv[0].slice(0, 4);
    const arrows = new Function(`return (${drawn})()`)();
    return bar.dataset.score === expected && board.dataset.arrow === arrow && arrows.join() === arrow &&
      { ...report, text: expected, white: Number(bar.dataset.white), arrows };
  }, [latestReport.toString(), whiteText.toString(), drawnArrowsInPage.toString()], { timeout: ENGINE_MARGIN_MS });
  return handle.jsonValue();
}

describe('the evaluation bar and the best-move arrow', () => {
  it('follow the engine\'s latest report in analysis, from White\'s side, and switch off and on', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      // Mate in one: the bar is all White's and the arrow shows the mate.
      await setUp(page, '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
      assert.equal(await page.isVisible('#eval-bar'), false, 'no bar out of analysis');
      await page.click('#analyse');
      const mate = await waitForBarAndArrow(page);
      assert.deepEqual([mate.text, mate.pv[0], mate.arrows], ['#1', 'a1a8', ['a1a8']]);
      // White's part of the bar fills it (once its transition is over).
      await page.waitForFunction(() => document.querySelector('#eval-bar .eval-white').getBoundingClientRect().height /
        document.getElementById('eval-bar').getBoundingClientRect().height > 0.97, null, { timeout: 2000 });
      await page.screenshot({ path: join(RESULTS, 'analysis-bar-arrow.png') });

      // A middle game, with White and then Black to move: the bar follows each
      // report as White sees it, and its white part is White's chances.
      await page.click('#analyse');
      await setUp(page, MIDDLE_GAME);
      await clickMove(page, 'f1', 'd3');
      await waitForPlies(page, 2);
      await page.click('#analyse');
      for (const ply of [2, 1]) {
        if (ply !== 2) await page.keyboard.press('ArrowLeft');
        await waitForPly(page, ply);
        await page.waitForFunction(() => document.getElementById('pv').textContent.length > 2);
        const report = await waitForBarAndArrow(page);
        if (!report.text.startsWith('#')) {
          const cp = Math.round(Number(report.text) * 100);
          assert.ok(Math.abs(report.white - 1 / (1 + 10 ** (-cp / 400))) < 0.002, `${report.text}: ${report.white}`);
        }
      }

      await page.uncheck('#show-arrow');
      await page.waitForFunction((drawn) => document.getElementById('board').dataset.arrow === '' &&
        new Function(`return (${drawn})()`)().length === 0, drawnArrowsInPage.toString());
      // And it stays off while the analysis goes on reporting.
      await page.waitForTimeout(300);
      assert.deepEqual(await drawnArrows(page), []);
      await page.uncheck('#show-bar');
      assert.equal(await page.isVisible('#eval-bar'), false);
      await page.check('#show-arrow');
      await page.check('#show-bar');
      assert.equal((await waitForBarAndArrow(page)).arrows.length, 1);
    });
  });
});

describe('the game review and the graph', () => {
  it('marks the known blunder ?? and counts it, shows the marks on the graph, goes to a move on a click, and can be cancelled', async () => {
    await withPage(async (page) => {
      await importPgn(page, BLUNDER_GAME);
      assert.deepEqual(await moveSans(page), BLUNDER_SANS);
      // A point per move.
      assert.equal(await page.locator('#graph circle.point').count(), BLUNDER_SANS.length);

      // Cancelled: the search running is stopped, and nothing is marked.
      await choose(page, '#review-time', '3000');
      await page.click('#review');
      await page.locator('#review-progress').waitFor({ state: 'visible' });
      await page.waitForFunction(() => window.engineLog.some((l) => l === '> go infinite'));
      assert.equal(await page.textContent('#review'), 'Cancel review');
      await page.screenshot({ path: join(RESULTS, 'review-progress.png') });
      const beforeCancel = (await engineLog(page)).length;
      await page.click('#review');
      await page.locator('#review-progress').waitFor({ state: 'hidden' });
      const cancelled = (await engineLog(page)).slice(beforeCancel);
      assert.ok(cancelled.includes('> stop'), cancelled.join(' | '));
      assert.equal(await page.isVisible('#review-summary'), false);
      assert.equal(await page.locator('#moves .mark').count(), 0);

      // A quick review: every position with moves searched for 0.1 s, in order,
      // and each for all of its 0.1 s, from the "go" to the answer (the engine
      // answers a "go movetime 100" after some 50 ms).
      // (It may be over before a look at its progress bar could catch it.)
      await choose(page, '#review-time', '100');
      const start = (await engineLog(page)).length;
      await page.click('#review');
      await page.locator('#review-summary').waitFor({ state: 'visible', timeout: 8 * (100 + ENGINE_MARGIN_MS) });
      const [log, times] = await page.evaluate((start) => [window.engineLog.slice(start), window.engineTimes.slice(start)], start);
      // The review's searches, then the analysis of the position shown begins.
      const searched = log.flatMap((l, i) => {
        if (!l.startsWith('> go')) return [];
        const answer = log.findIndex((a, j) => j > i && a.startsWith('< bestmove'));
        return [{ position: log.slice(0, i).findLast((c) => c.startsWith('> position')), took: times[answer] - times[i] }];
      }).slice(0, BLUNDER_SANS.length);
      assert.deepEqual(searched.map((s) => s.position), BLUNDER_SANS.map((_, ply) => `> ${positionAfter(START, BLUNDER_SANS, ply).command}`),
        'every position in turn, but the final mate, which needs no search');
      for (const [ply, { took }] of searched.entries()) assert.ok(took >= 99, `position ${ply} searched for ${took.toFixed(0)} ms of 100`);

      const marks = await page.locator('#moves button.move').evaluateAll((buttons) =>
        buttons.map((b) => b.querySelector('.mark')?.textContent ?? ''));
      assert.equal(marks[5], '??', `3... Nf6 allows mate: ${marks}`);
      assert.equal(marks[6], '', 'the mate itself loses nothing');
      // The counts are those of the marks in the list, side by side.
      const KIND = { '?!': 'inaccuracy', '?': 'mistake', '??': 'blunder' };
      for (const side of ['w', 'b']) {
        for (const kind of Object.values(KIND)) {
          const listed = marks.filter((m, i) => (i % 2 === 0) === (side === 'w') && KIND[m] === kind).length;
          const counted = Number(await page.textContent(`#review-summary tr[data-side="${side}"] td[data-kind="${kind}"]`));
          assert.equal(counted, listed, `${side} ${kind}`);
        }
      }
      assert.ok(Number(await page.textContent('#review-summary tr[data-side="b"] td[data-kind="blunder"]')) >= 1);
      // Each count stands under its heading.
      const columns = await page.locator('#review-summary').evaluate((table) => [...table.tBodies[0].rows].flatMap((row) =>
        [...row.cells].slice(1).map((cell) => [cell.dataset.kind, table.tHead.rows[0].cells[cell.cellIndex].textContent])));
      const MARK = Object.fromEntries(Object.entries(KIND).map(([mark, kind]) => [kind, mark]));
      for (const [kind, heading] of columns) assert.ok(heading.endsWith(` ${MARK[kind]}`), `${kind} under "${heading}"`);
      assert.equal(await page.getAttribute('#graph circle.point[data-ply="6"]', 'data-mark'), '??');
      // After the review every point is known.
      assert.equal(await page.locator('#graph circle.point.unknown').count(), 0);
      await page.locator('#review-summary').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(RESULTS, 'review.png'), fullPage: true });

      // A click on the graph goes to that move; the graph marks it.
      for (const ply of [3, 6, 1]) {
        await page.click(`#graph rect.graph-hit[data-ply="${ply}"]`);
        await waitForPly(page, ply);
        assert.equal(await boardFen(page), positionAfter(START, BLUNDER_SANS, ply).fen);
        assert.equal(await page.locator('#graph circle.point.current').getAttribute('data-ply'), String(ply));
      }
      await page.locator('#graph').screenshot({ path: join(RESULTS, 'graph.png') });
    });
  });

  it('follows moves added and taken back at the end of the game: a point per move across the width, the last one marked', async () => {
    await withPage(async (page) => {
      await importPgn(page, '1. e4 e5 2. Nf3 Nc6 *');
      await page.keyboard.press('End');
      await waitForPly(page, 4);
      // [ply, cx, current] of every point once the graph has caught up.
      const points = (n) => page.waitForFunction((n) => {
        const dots = [...document.querySelectorAll('#graph circle.point')];
        const current = dots.filter((d) => d.classList.contains('current'));
        return dots.length === n && current.length === 1 && current[0].dataset.ply === String(n) &&
          dots.map((d) => [Number(d.dataset.ply), Number(d.getAttribute('cx'))]);
      }, n).then((handle) => handle.jsonValue());
      const across = (n) => Array.from({ length: n }, (_, i) => [i + 1, Number((6 + i * 588 / (n - 1)).toFixed(1))]);
      assert.deepEqual(await points(4), across(4));
      for (const [from, to, n] of [['f1', 'b5', 5], ['a7', 'a6', 6]]) {
        await clickMove(page, from, to);
        assert.deepEqual(await points(n), across(n), `${n} moves`);
      }
      for (const n of [5, 4]) {
        await page.keyboard.press('Control+z');
        assert.deepEqual(await points(n), across(n), `${n} moves again`);
      }
    });
  });
});

describe('PGN import', () => {
  it('takes a game from a set-up position, one with comments and variations from a file, and refuses a wrong one', async () => {
    await withPage(async (page) => {
      const setUpGame = `[Event "Set up"]\n[SetUp "1"]\n[FEN "${MIDDLE_GAME}"]\n\n7. Bd3 dxc4 8. Bxc4 a6 9. O-O b5 *\n`;
      await importPgn(page, setUpGame);
      const sans = ['Bd3', 'dxc4', 'Bxc4', 'a6', 'O-O', 'b5'];
      assert.deepEqual(await moveSans(page), sans);
      assert.equal(await page.getAttribute('#board', 'data-start'), MIDDLE_GAME);
      assert.equal(await boardPly(page), 0);
      assert.equal(await boardFen(page), MIDDLE_GAME);
      await page.keyboard.press('End');
      await waitForPly(page, sans.length);
      assert.equal(await boardFen(page), positionAfter(MIDDLE_GAME, sans).fen);
      // The engine was given the set-up position.
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      const log = await engineLog(page);
      assert.equal(log.findLast((l) => l.startsWith('> position')), `> ${positionAfter(MIDDLE_GAME, sans).command}`);
      await page.screenshot({ path: join(RESULTS, 'import-setup.png') });

      const annotated = [
        '[Event "Annotated"]', '[White "A"]', '[Black "B"]', '[Result "1-0"]', '',
        '1. e4 {The king\'s pawn.} e5 (1... c5 {Sicilian} 2. Nf3 (2. c3 d5) d6) 2. Nf3 $1 Nc6',
        '; the main line goes on', '3. Bb5 a6!? (3... Nf6 4. O-O (4. d3)) 4. Ba4 $10 {and so on} 1-0', '',
      ].join('\n');
      await page.setInputFiles('#pgn-file', { name: 'annotated.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(annotated) });
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 7);
      assert.deepEqual(await moveSans(page), ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6', 'Ba4']);
      assert.equal(await page.getAttribute('#board', 'data-start'), START);
      await page.screenshot({ path: join(RESULTS, 'import-annotated.png') });

      // A game with a move that is not legal: said so, and the game shown stays.
      await importPgn(page, '1. e4 e5 2. Nf3 Nf3 *');
      await page.locator('#import-error').waitFor({ state: 'visible' });
      assert.match(await page.textContent('#import-error'), /"2\.\.\. Nf3" is not a legal move/);
      assert.equal(await page.locator('#moves button.move').count(), 7);
      // The file's names go into the PGN the page copies.
      await page.click('#copy-pgn');
      assert.match(await page.inputValue('#pgn'), /\[White "A"\]\n\[Black "B"\]/);
    });
  });
});

describe('the keys', () => {
  it('step with the arrows, Home and End, flip with f, open the help with ?, and play the engine\'s move with space', async () => {
    await withPage(async (page) => {
      await importPgn(page, BLUNDER_GAME);
      const steps = [['End', 7], ['ArrowLeft', 6], ['ArrowLeft', 5], ['Home', 0], ['ArrowRight', 1], ['ArrowLeft', 0], ['ArrowLeft', 0]];
      for (const [key, ply] of steps) {
        await page.keyboard.press(key);
        await waitForPly(page, ply);
      }
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.getElementById('board').classList.contains('orientation-black'));
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.getElementById('board').classList.contains('orientation-white'));

      await page.keyboard.press('?');
      await page.locator('#help').waitFor({ state: 'visible' });
      assert.match(await page.textContent('#help'), /inaccuracy \?!/);
      await page.screenshot({ path: join(RESULTS, 'help.png') });
      await page.keyboard.press('Escape');
      await page.locator('#help').waitFor({ state: 'hidden' });
      // Keys typed into a field are the field's.
      await page.focus('#pgn-import');
      await page.keyboard.press('f');
      await page.keyboard.press('End');
      assert.equal(await boardPly(page), 0);
      assert.match(await page.getAttribute('#board', 'class'), /orientation-white/);

      // Space where the game's move is the engine's choice (3... Nf6 allows mate in
      // one): a step to it. The focus is left on a button, which space must not press.
      await page.click('#help-button');
      await page.click('#help [data-action="help"]');
      await page.focus('#help-button');
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 6);
      assert.equal((await waitForBarAndArrow(page)).pv[0], 'h5f7');
      await page.keyboard.press(' ');
      await waitForPly(page, 7);
      assert.equal(await page.isVisible('#help'), false, 'space did not press the focused button');
      assert.deepEqual(await moveSans(page), BLUNDER_SANS);

      // Space after 3. Bc4, where the engine would not play 3... Nf6: its move
      // starts a variation beside the game's, and the analysis goes on from it.
      for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 5);
      await waitForBarAndArrow(page);
      const pressed = (await engineLog(page)).length;
      await page.keyboard.press(' ');
      await waitForPly(page, 6);
      // The move played is the one of the engine's last report before the search was stopped.
      const log = await engineLog(page);
      const report = latestReport(log, log.indexOf('> stop', pressed));
      const chess = new Chess(positionAfter(START, BLUNDER_SANS, 5).fen);
      const best = chess.move({ from: report.pv[0].slice(0, 2), to: report.pv[0].slice(2, 4), promotion: report.pv[0][4] }).san;
      assert.notEqual(best, 'Nf6');
      const played = [...BLUNDER_SANS.slice(0, 5), best];
      assert.deepEqual(await moveSans(page), BLUNDER_SANS, 'the game is still the main line');
      assert.deepEqual(await page.locator('#moves .variation .var-move').allTextContents(), [`3... ${best}`]);
      assert.equal(await page.locator('#moves .var-move.current').count(), 1);
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      assert.equal((await engineLog(page)).findLast((l) => l.startsWith('> position')), `> ${positionAfter(START, played).command}`);
    });
  });
});
