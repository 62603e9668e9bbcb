// The page in Debian's chromium, with the engine compiled to WebAssembly: what
// a person does on it and what the engine answers.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Chess } from 'chess.js';
import { benchNodes } from './signature.mjs';
import {
  boardFen, choose, clickMove, dragMove, ENGINE_MARGIN_MS, engineAnswers, engineLog, MIDDLE_GAME, moveSans, PHONE,
  playSanLine, positionAfter, RESULTS, setUp, sharedBrowser, START, statusText, tapMove, touchDragMove, waitForPlies,
} from './browser.mjs';


const shared = sharedBrowser();
const { withPage } = shared;

// Every answer of the engine on the page was a legal move, and one asked for
// with "go movetime" came within that time (with a generous margin).
async function assertAnswers(page) {
  const answers = await engineAnswers(page);
  assert.ok(answers.length > 0, 'the engine answered');
  for (const a of answers) {
    assert.ok(a.legal, `engine answer ${a.uci} is not legal after: ${a.position}`);
    if (a.movetime) assert.ok(a.took < a.movetime + ENGINE_MARGIN_MS, `${a.took} ms for movetime ${a.movetime}`);
  }
  return answers;
}

describe('playing a game', () => {
  it('loads without console errors, takes legal moves by click and by drag, refuses illegal ones, and the engine answers each', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      assert.equal(await boardFen(page), START);
      assert.match(await statusText(page), /Your move \(White\)/);
      await page.screenshot({ path: join(RESULTS, 'start.png') });

      // Refused: a pawn three squares ahead, a piece of the side not to move, a queen through its own pawn.
      await clickMove(page, 'e2', 'e5');
      await clickMove(page, 'e7', 'e5');
      await dragMove(page, 'd1', 'd3');
      await page.waitForTimeout(300);
      assert.equal(await boardFen(page), START);
      assert.deepEqual(await moveSans(page), []);

      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      assert.equal((await moveSans(page))[0], 'e4');
      // From the start the engine answers from its book: the move is marked.
      assert.equal(await page.locator('#moves button.move').nth(1).locator('.book').count(), 1, 'book move marked');

      await dragMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      assert.equal((await moveSans(page))[2], 'Nf3');
      await dragMove(page, 'f1', 'f1');  // no move at all
      await clickMove(page, 'b1', 'c3');
      await waitForPlies(page, 6);
      await page.screenshot({ path: join(RESULTS, 'mid-game.png') });
      assert.match(await statusText(page), /Your move/);
      await assertAnswers(page);
    });
  });

  it('answers a searched move within the chosen time and shows depth, score and its line in standard notation', async () => {
    // The engine plays White, then Black, then White; the score is from White's side each time.
    const cases = [
      { fen: MIDDLE_GAME, person: 'b', expect: /^[+-]?\d+\.\d\d$/ },
      { fen: '4k3/8/8/8/8/8/3QK3/8 b - - 0 1', person: 'w', expect: /^(\+\d+\.\d\d|#\d+)$/ },
      { fen: '3qk3/8/8/8/8/8/8/4K3 w - - 0 1', person: 'b', expect: /^(-\d+\.\d\d|#-\d+)$/ },
    ];
    await withPage(async (page) => {
      await choose(page, '#movetime', '500');
      for (const { fen, person, expect } of cases) {
        await choose(page, '#colour', person);
        await setUp(page, fen);
        await waitForPlies(page, 1, 500 + ENGINE_MARGIN_MS);
        const depth = Number(await page.textContent('#depth'));
        const score = await page.textContent('#score');
        const line = await page.textContent('#pv');
        assert.ok(depth >= 1, `depth ${depth}`);
        assert.match(score, expect, `score for ${fen}`);
        const sans = playSanLine(fen, line);
        assert.ok(sans.length >= 1, `line "${line}"`);
        assert.equal(sans[0], (await moveSans(page))[0], 'the line starts with the move played');
        assert.notEqual(await page.textContent('#nodes'), '\u2013');
        assert.match(await page.textContent('#speed'), /kN\/s/);
      }
      await assertAnswers(page);
    });
  });
});

describe('on a phone-sized touch screen (390 px)', () => {
  it('the board fills the width, nothing scrolls sideways, moves are made by tap-tap and by drag, and every control is within reach', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      const width = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth, screen: window.innerWidth,
        board: document.getElementById('board').getBoundingClientRect().width,
      }));
      assert.equal(width.screen, 390);
      assert.ok(width.page <= width.screen, `the page is ${width.page} px wide`);
      assert.ok(width.board >= 370, `the board is ${width.board} px wide`);

      await tapMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await touchDragMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      assert.deepEqual((await moveSans(page)).filter((_, i) => i % 2 === 0), ['e4', 'Nf3']);
      await page.screenshot({ path: join(RESULTS, 'phone.png') });

      // Every control lies inside the screen's width, and a tap reaches it.
      const outside = await page.evaluate(() => [...document.querySelectorAll('button, select, input, textarea')]
        .filter((e) => !e.hidden && e.offsetParent !== null)
        .map((e) => [e.id || e.textContent, e.getBoundingClientRect()])
        .filter(([, r]) => r.left < 0 || r.right > window.innerWidth).map(([name]) => name));
      assert.deepEqual(outside, []);
      // The game's buttons are under their tab.
      await page.locator('#tab-game').tap();
      await page.locator('#analyse').scrollIntoViewIfNeeded();
      await page.locator('#analyse').tap();
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.body.dataset.engine === 'searching');
      await page.locator('#back').scrollIntoViewIfNeeded();
      await page.locator('#back').tap();
      await page.waitForFunction(() => document.getElementById('board').dataset.ply === '3');
      await page.screenshot({ path: join(RESULTS, 'phone-analysis.png'), fullPage: true });
      await assertAnswers(page);
    }, PHONE);
  });
});

describe('the end of a game', () => {
  // The person's moves (UCI) from the position; the engine's answers in between.
  const endings = [
    { name: 'the person mates', fen: '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', person: 'w', moves: ['a1a8'],
      text: 'Checkmate. White wins.', shot: 'end.png' },
    { name: 'the engine mates', fen: '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', person: 'b', moves: [],
      text: 'Checkmate. White wins.' },
    { name: 'stalemate', fen: 'k7/8/8/1Q6/8/8/8/K7 w - - 0 1', person: 'w', moves: ['b5b6'],
      text: 'Stalemate. Draw.' },
    { name: 'insufficient material', fen: 'k7/8/8/8/8/8/1r6/1K6 w - - 0 1', person: 'w', moves: ['b1b2'],
      text: 'Draw: neither side has the pieces to mate.' },
    { name: 'fifty-move rule', fen: 'k7/8/8/8/8/8/8/KR6 w - - 99 80', person: 'w', moves: ['b1c1'],
      text: 'Draw by the fifty-move rule.' },
    // Black's king can only step between a8 and b8 while White's king does the same on h1 and h2.
    { name: 'threefold repetition', fen: 'k7/p7/P2NN3/8/8/8/8/7K w - - 0 1', person: 'w',
      moves: ['h1h2', 'h2h1', 'h1h2', 'h2h1'], text: 'Draw by repetition.' },
  ];

  it('is said once, in words, and announced', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      for (const { name, fen, person, moves, text, shot } of endings) {
        await choose(page, '#colour', person);
        await setUp(page, fen);
        let plies = 0;
        if (person !== fen.split(' ')[1]) await waitForPlies(page, ++plies);
        for (const move of moves) {
          // The person's turn on the board the person faces, before the click.
          await page.waitForFunction((colour) => document.body.dataset.engine === 'idle' &&
            document.getElementById('board').className.includes(colour === 'w' ? 'orientation-white' : 'orientation-black'), person);
          await clickMove(page, move.slice(0, 2), move.slice(2, 4));
          plies += 1;
          await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length >= n, plies);
          if (!(await page.locator('#result').isVisible())) await waitForPlies(page, ++plies);
        }
        await page.locator('#result').waitFor({ state: 'visible', timeout: ENGINE_MARGIN_MS });
        assert.equal(await page.textContent('#result'), text, name);
        assert.equal(await statusText(page), '', `${name}: the status line does not say it again`);
        assert.ok((await page.locator('#announcer p').last().textContent()).endsWith(` ${text}`), name);
        // Nothing more to play: the board takes no move and the engine is not searching.
        assert.equal(await page.getAttribute('body', 'data-engine'), 'idle', name);
        if (shot) await page.screenshot({ path: join(RESULTS, shot) });
      }
      await assertAnswers(page);
    });
  });

  it('a promotion lets the person choose the piece', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await setUp(page, '8/P6k/7p/8/8/8/8/K7 w - - 0 1');
      await dragMove(page, 'a7', 'a8');
      await page.locator('#promotion').waitFor({ state: 'visible' });
      await page.click('#promotion button[data-piece="n"]');
      await waitForPlies(page, 2);
      assert.equal((await moveSans(page))[0], 'a8=N');
      assert.match((await boardFen(page)).split(' ')[0], /^N/);
    });
  });
});

describe('the controls', () => {
  it('a typed move is played; take back removes the person\'s move and the reply (or the search for it); new game starts again', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      // A move typed instead of played on the board: refused when it is not legal.
      await page.fill('#move-text', 'Ke2');
      await page.press('#move-text', 'Enter');
      assert.match(await statusText(page), /"Ke2" is not a legal move/);
      await page.fill('#move-text', 'e4');
      await page.click('#play-text');
      await waitForPlies(page, 2);
      assert.equal((await moveSans(page))[0], 'e4');
      const afterTwo = await boardFen(page);
      await clickMove(page, 'd2', 'd4');
      await waitForPlies(page, 4);
      await page.click('#take-back');
      await waitForPlies(page, 2);
      assert.equal(await boardFen(page), afterTwo);
      assert.match(await statusText(page), /Your move/);
      await page.click('#take-back');
      await waitForPlies(page, 0);
      assert.equal(await boardFen(page), START);
      assert.equal(await page.isDisabled('#take-back'), true);

      // While the engine thinks (3 s out of its book): its answer is dropped.
      await choose(page, '#movetime', '3000');
      await setUp(page, MIDDLE_GAME);
      await waitForPlies(page, 0);
      await clickMove(page, 'f1', 'd3');
      await page.waitForFunction(() => document.body.dataset.engine === 'searching');
      await page.click('#take-back');
      await waitForPlies(page, 0);
      await page.waitForTimeout(1000);
      assert.equal(await boardFen(page), MIDDLE_GAME);
      assert.deepEqual(await moveSans(page), []);

      await choose(page, '#movetime', '100');
      await clickMove(page, 'f1', 'd3');
      await waitForPlies(page, 2);
      await page.click('#new-game');
      await waitForPlies(page, 0);
      assert.equal(await boardFen(page), START);
      assert.equal(await page.isVisible('#result'), false);
      assert.ok((await engineLog(page)).includes('> ucinewgame'));
      await assertAnswers(page);
    });
  });

  it('refuses a FEN that is not a position, with a message, and keeps the game', async () => {
    const refused = [
      ['not a fen', /not valid/],
      ['8/8/8/8/8/8/8/8 w - - 0 1', /white king/],
      ['4k3/8/8/8/8/8/8/4K2P w - - 0 1', /pawns/],
      ['4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1', /Black is in check but it is not its turn/],
      ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', /not valid/],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1', /rank 1 has 7 squares, too few/],
    ];
    await withPage(async (page) => {
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      const fen = await boardFen(page);
      for (const [text, message] of refused) {
        await setUp(page, text);
        await page.locator('#fen-error').waitFor({ state: 'visible' });
        assert.match(await page.textContent('#fen-error'), message, text);
        assert.equal(await boardFen(page), fen, text);
        assert.equal((await moveSans(page)).length, 2);
      }
      // A FEN of four fields is completed.
      await setUp(page, '4k3/8/8/8/8/8/8/4K2R w K -');
      await page.waitForFunction(() => document.getElementById('board').dataset.start === '4k3/8/8/8/8/8/8/4K2R w K - 0 1');
      assert.equal(await page.isVisible('#fen-error'), false);
    });
  });

  it('copies the game as PGN, with the set-up position and book moves marked', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await page.click('#flip');
      assert.match(await page.getAttribute('#board', 'class'), /orientation-black/);
      await page.click('#copy-pgn');
      await page.locator('#pgn').waitFor({ state: 'visible' });
      const pgn = await page.inputValue('#pgn');
      assert.match(pgn, /\[White "You"\]\n\[Black "Tarnwick"\]/);
      assert.match(pgn, /\n1\. e4 \S+ \{book\} \*\n$/);
      const chess = new Chess();
      chess.loadPgn(pgn.replace(/ \{book\}/g, ''));
      assert.equal(chess.history().length, 2);

      await setUp(page, MIDDLE_GAME);
      await clickMove(page, 'f1', 'd3');
      await waitForPlies(page, 2);
      await page.click('#copy-pgn');
      const second = await page.inputValue('#pgn');
      assert.match(second, /\[SetUp "1"\]\n\[FEN "r1bq1rk1\/pp2bppp\/2n1pn2\/3p4\/2PP4\/2N1PN2\/PP3PPP\/R1BQKB1R w KQ - 0 7"\]/);
      assert.match(second, /\n7\. Bd3 \S+ \*\n$/);
    });
  });
});

describe('while the engine loads', () => {
  it('the board flips and the game copies as PGN; what needs the engine waits for it', async () => {
    const context = await shared.session.browser.newContext();
    // The engine's script never comes: the page stays as it is while loading.
    await context.route('**/engine/tarnwick-worker.js', () => {});
    try {
      const page = await context.newPage();
      await page.goto(shared.session.url);
      await page.waitForFunction(() => document.getElementById('copy-pgn') && document.getElementById('board').querySelector('piece'));
      assert.equal(await page.isDisabled('#new-game'), true);
      assert.equal(await page.isDisabled('#analyse'), true);
      await page.click('#flip');
      await page.waitForFunction(() => /orientation-black/.test(document.getElementById('board').className));
      await page.click('#copy-pgn');
      await page.locator('#pgn').waitFor({ state: 'visible' });
      assert.match(await page.inputValue('#pgn'), /\[Result "\*"\]\n\n\*\n$/);
      assert.match(await statusText(page), /Loading the engine/);
    } finally {
      await context.close();
    }
  });
});

describe('analysis', () => {
  it('searches the position shown until stopped, and follows each step through the game', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      await clickMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      const total = 4;
      const sans = await moveSans(page);

      const analysing = async (ply) => {
        await page.waitForFunction(() => document.body.dataset.engine === 'searching');
        const { fen, command } = positionAfter(START, sans, ply);
        assert.equal(await boardFen(page), fen);
        // A line for this position, in standard notation, shows up while it searches.
        await page.waitForFunction(() => document.getElementById('pv').textContent.length > 2, null, { timeout: ENGINE_MARGIN_MS });
        await page.waitForFunction((ply) => document.getElementById('board').dataset.ply === String(ply) &&
          document.getElementById('pv').textContent.length > 2, ply);
        playSanLine(fen, await page.textContent('#pv'));
        const log = await engineLog(page);
        const go = log.lastIndexOf('> go infinite');
        assert.ok(go > 0, 'go infinite sent');
        // The position, then its book moves asked for (the page's explorer), then the search.
        assert.deepEqual(log.slice(go - 3, go), [`> ${command}`, '> book', '> isready']);
      };

      await page.click('#analyse');
      assert.equal(await page.getAttribute('#analyse', 'aria-pressed'), 'true');
      await analysing(total);

      for (const [how, ply] of [['#back', total - 1], ['ArrowLeft', total - 2], ['ArrowRight', total - 1], ['#first', 0]]) {
        const before = (await engineLog(page)).length;
        if (how.startsWith('#')) await page.click(how);
        else await page.keyboard.press(how);
        await page.waitForFunction((ply) => document.getElementById('board').dataset.ply === String(ply), ply);
        await analysing(ply);
        // Each step stopped the search before and waited for its answer before the next one.
        const log = (await engineLog(page)).slice(before);
        const stop = log.indexOf('> stop');
        const answer = log.findIndex((l) => l.startsWith('< bestmove'));
        const position = log.findIndex((l) => l.startsWith('> position'));
        assert.ok(stop >= 0 && stop < answer && answer < position, `${how}: ${log.join(' | ')}`);
      }

      await page.click('#analyse');
      await page.waitForFunction(() => document.body.dataset.engine === 'idle' && document.body.dataset.mode === 'play');
      assert.equal(await page.getAttribute('#analyse', 'aria-pressed'), 'false');
      assert.equal(await boardFen(page), positionAfter(START, sans).fen);
      assert.deepEqual(await moveSans(page), sans);
      await assertAnswers(page);
    });
  });
});

describe('the engine in the browser', () => {
  it('bench 5 gives the same node count as the native engine', async () => {
    await withPage(async (page) => {
      const total = await page.evaluate(() => new Promise((resolve) => {
        const worker = new Worker('engine/tarnwick-worker.js');
        worker.onmessage = (event) => {
          const match = String(event.data).match(/^(\d+) nodes \d+ nps$/);
          if (match) {
            worker.terminate();
            resolve(Number(match[1]));
          }
        };
        worker.postMessage('bench 5');
      }));
      assert.equal(total, benchNodes['bench 5']);
    });
  });
});
