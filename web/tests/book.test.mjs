// The opening book on the page: which engine answers count as book moves,
// what the explorer shows, and in Debian's chromium the explorer against the
// book tool's own listing of the same book, a click on one of its moves, and
// the book move the engine answers labelled in the move list.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bookExplorer, parseBookLine, playedFromBook } from '../src/book.js';
import { Game } from '../src/game.js';
import { RESULTS, choose, engineLog, moveSans, openPage, setUp, startBrowser, waitForPlies } from './browser.mjs';

const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// The book the page's engine was built with, and the native tool that made it.
const BOOK = process.env.TARNWICK_BOK ?? join(top, 'Tarnwick.bok');
// The tool: where scripts/web looks for it (make's build, then scripts/test's).
const TOOL = process.env.TARNWICK_BOOK_TOOL ??
  ['build-release', 'build'].map((dir) => join(top, dir, 'tarnwick-book')).find(existsSync) ?? 'build-release/tarnwick-book';
const MIDDLE_GAME = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 7';

// What "tarnwick-book show" lists after the moves: [{ uci, lines }], most lines first.
function toolListing(moves) {
  const out = execFileSync(TOOL, ['show', BOOK, ...moves], { encoding: 'utf8' });
  return out.split('\n').map((line) => line.match(/^\s+([a-h][1-8][a-h][1-8]\S*)\s+(\d+)\s+[\d.]+%$/))
    .filter(Boolean).map(([, uci, lines]) => ({ uci, lines: Number(lines) }));
}

describe('book moves, without a browser', () => {
  it('reads the lines of the engine\'s answer to "book" and nothing else', () => {
    assert.deepEqual(parseBookLine('e2e4 4434'), { uci: 'e2e4', lines: 4434 });
    assert.deepEqual(parseBookLine('a7a8q 1'), { uci: 'a7a8q', lines: 1 });
    for (const other of ['readyok', 'e2e4: 20', 'bestmove e2e4', 'info depth 1 pv e2e4', 'e2e4 12 3'])
      assert.equal(parseBookLine(other), null, other);
  });

  it('counts an answer as a book move only when the engine had to play from its book', () => {
    const listed = [{ uci: 'e7e5', lines: 3 }, { uci: 'c7c5', lines: 1 }];
    const cases = [
      { name: 'listed, book on, a plain go', ownBook: true, goCommand: 'go movetime 100', listed, move: 'c7c5', book: true },
      { name: 'the book off (analysis)', ownBook: false, goCommand: 'go movetime 100', listed, move: 'c7c5', book: false },
      { name: 'out of the book', ownBook: true, goCommand: 'go movetime 100', listed: [], move: 'c7c5', book: false },
      { name: '"book" not asked', ownBook: true, goCommand: 'go movetime 100', listed: null, move: 'c7c5', book: false },
      { name: 'searchmoves asks for a search', ownBook: true, goCommand: 'go searchmoves c7c5', listed, move: 'c7c5', book: false },
      { name: 'mate asks for a search', ownBook: true, goCommand: 'go mate 3', listed, move: 'c7c5', book: false },
      { name: 'a move the book does not hold', ownBook: true, goCommand: 'go movetime 100', listed, move: 'd7d5', book: false },
    ];
    for (const { name, book, ...answer } of cases) assert.equal(playedFromBook(answer), book, name);
  });

  it('shows the moves known for the very position shown, in standard notation with their shares', () => {
    const game = new Game();
    game.playUci('g1f3', 'person');
    game.playUci('d7d5', 'engine');
    const known = { position: game.positionCommand(2), moves: [{ uci: 'd2d4', lines: 3 }, { uci: 'g2g3', lines: 1 }] };
    const shown = bookExplorer(game, 2, known, true);
    assert.equal(shown.state, 'moves');
    assert.deepEqual(shown.moves, [
      { uci: 'd2d4', san: 'd4', lines: 3, share: '75.0%' }, { uci: 'g2g3', san: 'g3', lines: 1, share: '25.0%' }]);
    assert.equal(shown.total, 4);
    // Known for another position (the one before, or the same board reached by other moves): not shown.
    assert.equal(bookExplorer(game, 1, known, true).state, 'unknown');
    const other = new Game();
    for (const uci of ['d2d4', 'd7d5']) other.playUci(uci, 'person');
    assert.equal(bookExplorer(other, 2, { ...known, position: other.positionCommand(2) }, true).state, 'moves');
    assert.equal(bookExplorer(other, 2, known, true).state, 'unknown');
    assert.equal(bookExplorer(game, 2, { ...known, moves: [] }, true).state, 'out');
    assert.equal(bookExplorer(new Game(MIDDLE_GAME), 0, null, true).state, 'set-up');
  });
});

describe('the book explorer in chromium', () => {
  let session;
  before(async () => {
    assert.ok(existsSync(TOOL) && existsSync(BOOK), `the book tool ${TOOL} and the book ${BOOK} are needed`);
    session = await startBrowser();
  });
  after(async () => {
    await session?.close();
  });

  async function withPage(run) {
    const page = await openPage(session);
    try {
      await run(page);
      assert.deepEqual(page.errors, [], 'console errors');
    } finally {
      await page.context().close();
    }
  }

  // The explorer's moves once it shows the book for the position after ply moves.
  async function explorerMoves(page, ply) {
    await page.waitForSelector(`#book-explorer[data-ply="${ply}"]:is([data-state="moves"], [data-state="out"], [data-state="set-up"])`);
    return page.locator('#book-moves button[data-uci]').evaluateAll((buttons) =>
      buttons.map((b) => ({ uci: b.dataset.uci, lines: Number(b.dataset.lines), san: b.textContent, disabled: b.disabled })));
  }
  const uciAndLines = (moves) => moves.map(({ uci, lines }) => ({ uci, lines }));

  it('lists the moves and counts of tarnwick-book show, plays one on a click, and labels the engine\'s book answer', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      const start = await explorerMoves(page, 0);
      assert.ok(start.length > 1, 'the start position is in the book');
      assert.deepEqual(uciAndLines(start), toolListing([]));
      assert.ok(start.every((m) => !m.disabled), 'playable on the person\'s move');
      assert.equal(start.find((m) => m.uci === 'g1f3')?.san, 'Nf3');
      await page.locator('#book-explorer').screenshot({ path: join(RESULTS, 'book-explorer.png') });

      // A click plays the move; the engine answers out of its book.
      const picked = start[1];
      await page.click(`#book-moves button[data-uci="${picked.uci}"]`);
      await waitForPlies(page, 2);
      const sans = await moveSans(page);
      assert.equal(sans[0], picked.san);
      const log = await engineLog(page);
      const bestmove = log.findLast((line) => line.startsWith('< bestmove')).split(' ')[2];
      // The engine's answer was one of the book's moves after the picked one, so it is labelled.
      assert.ok(toolListing([picked.uci]).some((m) => m.uci === bestmove), `${bestmove} is a book move after ${picked.uci}`);
      const engineMove = page.locator('#moves button.move').nth(1);
      assert.equal(await engineMove.locator('.book').count(), 1, 'the engine\'s book move is labelled');
      assert.equal(await page.locator('#moves button.move').nth(0).locator('.book').count(), 0, 'the person\'s move is not');
      // "book" was asked for that position before its go.
      const go = log.lastIndexOf('> go movetime 100');
      assert.deepEqual(log.slice(go - 3, go), [`> position startpos moves ${picked.uci}`, '> book', '> isready']);

      // The explorer goes on with the game.
      assert.deepEqual(uciAndLines(await explorerMoves(page, 2)), toolListing([picked.uci, bestmove]));
      await page.screenshot({ path: join(RESULTS, 'book-explorer-page.png') });
    });
  });

  it('lists the book in analysis, where the engine searches, and steps along the game or branches off it on a click', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await page.click('#book-moves button[data-uci="e2e4"]');
      await waitForPlies(page, 2);
      await page.click('#analyse');
      await page.click('#first');
      // Analysis runs with the book off: the explorer still lists it, and the engine searches.
      assert.deepEqual(uciAndLines(await explorerMoves(page, 0)), toolListing([]));
      await page.waitForFunction(() => document.getElementById('depth').textContent !== '\u2013');
      // The game's own move: a step forward.
      const sans = await moveSans(page);
      await page.click('#book-moves button[data-uci="e2e4"]');
      await page.waitForSelector('#board[data-ply="1"]');
      assert.deepEqual(await moveSans(page), sans);
      // Another book move starts a variation; the game stays the main line.
      const replies = await explorerMoves(page, 1);
      const other = replies.find((m) => m.san !== sans[1]);
      await page.click(`#book-moves button[data-uci="${other.uci}"]`);
      await page.waitForSelector('#board[data-ply="2"]');
      assert.deepEqual(await moveSans(page), sans);
      assert.equal(await page.locator('#moves .var-move.current').textContent(), `1... ${other.san}`);
      assert.deepEqual(uciAndLines(await explorerMoves(page, 2)), toolListing(['e2e4', other.uci]));
      await page.screenshot({ path: join(RESULTS, 'book-explorer-analysis.png') });
    });
  });

  it('shows no book moves for a game set up from another position, and the searched answer is not labelled', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await choose(page, '#colour', 'b');
      await setUp(page, MIDDLE_GAME);
      await waitForPlies(page, 1);
      assert.deepEqual(await explorerMoves(page, 1), []);
      assert.match(await page.locator('#book-note').textContent(), /set up from another/);
      assert.equal(await page.locator('#moves .book').count(), 0);
      // The engine's book, asked before its search, had nothing for it.
      const log = await engineLog(page);
      const asked = log.lastIndexOf('> book');
      const answered = log.indexOf('< readyok', asked);
      assert.ok(asked >= 0 && answered > asked);
      assert.deepEqual(log.slice(asked + 1, answered).filter((line) => line.startsWith('< ')), []);
    });
  });
});
