// What the browser tests share: the page's server on a free port, Debian's
// chromium driven headless by playwright-core (nothing is downloaded), and
// the moves of a person on the board, by clicks and by drags.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { Chess } from 'chess.js';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const RESULTS = join(here, '..', 'test-results');

// Generous: the machine running the tests may be busy with other builds.
export const ENGINE_MARGIN_MS = 20000;

export async function startBrowser() {
  const server = await startServer(0);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // Chromium's own sandbox needs user namespaces, which containers (and root) often lack.
    args: ['--no-sandbox'],
  });
  await mkdir(RESULTS, { recursive: true });
  return {
    browser,
    server,
    url: `http://127.0.0.1:${server.address().port}/`,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Records every line between a page and its engines, seen from outside the
// page: each Worker it starts posts through this wrapper. window.engineLog
// holds '> ' + a command and '< ' + an answer, window.engineTimes the
// performance.now() of each.
export function logEngineLines() {
  window.engineLog = [];
  window.engineTimes = [];
  const log = (entry) => {
    window.engineLog.push(entry);
    window.engineTimes.push(performance.now());
  };
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(url, options) {
      super(url, options);
      this.addEventListener('message', (event) => log('< ' + event.data));
    }

    postMessage(message, ...rest) {
      log('> ' + message);
      super.postMessage(message, ...rest);
    }
  };
}

// A fresh page with the engine ready, its console errors collected in
// page.errors and the engine's log kept (logEngineLines). options: for the
// browser context (viewport, hasTouch, serviceWorkers, offline ...).
export async function openPage({ browser, url }, options = {}) {
  // A visit of its own: nothing kept from another (cache, service worker).
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 }, ...options });
  await context.addInitScript(logEngineLines);
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(url);
  await waitForEngine(page);
  return page;
}

// Positions several page tests start from.
export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
// Out of the book, a quiet middle game: the engine has to search.
export const MIDDLE_GAME = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 7';

// One browser for the tests of a file, started before them and closed after
// them: shared.session is the started one ({ browser, url, server }), and
// shared.withPage(run, options) runs a test in a fresh page of it.
export function sharedBrowser() {
  const shared = { session: null, withPage: (run, options) => withFreshPage(shared.session, run, options) };
  before(async () => {
    shared.session = await startBrowser();
  });
  after(async () => {
    await shared.session?.close();
  });
  return shared;
}

// Runs run(page) on a fresh page of session's browser (openPage), then checks
// that the page wrote no error to its console; the page goes away after.
export async function withFreshPage(session, run, options) {
  const page = await openPage(session, options);
  try {
    await run(page);
    assert.deepEqual(page.errors, [], 'console errors');
  } finally {
    await page.context().close();
  }
}

// Until the engine has started (or failed to: its status line tells).
// The page may reload itself once on the way (on a host that sends no
// isolation headers, for its service worker).
export async function waitForEngine(page, timeout = 60000) {
  const until = Date.now() + timeout;
  for (;;) {
    try {
      // The body is missing for a moment while the page reloads itself.
      await page.waitForFunction(() => ['idle', 'searching', 'failed'].includes(document.body?.dataset.engine), null,
        { timeout: Math.max(1, until - Date.now()) });
      return;
    } catch (error) {
      if (!/context was destroyed|navigat/i.test(error.message) || Date.now() > until) throw error;
      await page.waitForLoadState();
    }
  }
}

export const boardFen = (page) => page.locator('#board').getAttribute('data-fen');
export const moveSans = (page) => page.locator('#moves button.move').evaluateAll((buttons) =>
  buttons.map((b) => b.firstChild.textContent));
export const statusText = (page) => page.locator('#status').textContent();

export async function engineLog(page) {
  return page.evaluate(() => window.engineLog.slice());
}

// The centre of a square on the screen, whichever way the board is turned.
// The board is scrolled into sight first, as a person would.
export async function squareCentre(page, square) {
  await page.locator('#board').scrollIntoViewIfNeeded();
  // The board keeps its place on the screen until a scroll event tells it
  // otherwise, and the browser sends that event with the next frame: a
  // click straight after the scroll would land on the square it used to be.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const box = await page.locator('#board cg-board').boundingBox();
  const white = (await page.locator('#board').getAttribute('class')).includes('orientation-white');
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const column = white ? file : 7 - file;
  const row = white ? 7 - rank : rank;
  return { x: box.x + (column + 0.5) * box.width / 8, y: box.y + (row + 0.5) * box.height / 8 };
}

export async function clickMove(page, from, to) {
  for (const square of [from, to]) {
    const { x, y } = await squareCentre(page, square);
    await page.mouse.click(x, y);
  }
}

export async function dragMove(page, from, to) {
  const a = await squareCentre(page, from);
  const b = await squareCentre(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 5 });
  await page.mouse.move(b.x, b.y, { steps: 5 });
  await page.mouse.up();
}

export async function choose(page, selector, value) {
  await page.selectOption(selector, value);
}

// Sets up a position through the FEN box, as a person would, and waits
// until the page has taken it or refused it. Taken: the board has shown the
// new start before any move, seen as it happens, since the state after may
// look like the one before (the same position set up again, where the engine
// has moved again by the time one looks).
export async function setUp(page, fen) {
  await page.evaluate((start) => {
    const board = document.getElementById('board');
    const shown = () => board.dataset.start === start && board.dataset.ply === '0';
    // Already shown: the page draws an unchanged board no second time, so no change would come.
    window.setUpTaken = shown();
    window.setUpWatch?.disconnect();
    window.setUpWatch = new MutationObserver(() => {
      window.setUpTaken ||= shown();
    });
    window.setUpWatch.observe(board, { attributes: true, attributeFilter: ['data-start', 'data-ply'] });
  }, fen.trim().split(/\s+/).length === 4 ? `${fen.trim()} 0 1` : fen);
  await page.fill('#fen', fen);
  await page.click('#setup');
  await page.waitForFunction(() => window.setUpTaken || !document.getElementById('fen-error').hidden);
  await page.evaluate(() => window.setUpWatch.disconnect());
}

// Waits until the game has n moves and the page waits for the person (or the game is over).
export async function waitForPlies(page, n, timeout = ENGINE_MARGIN_MS) {
  await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n &&
    document.body.dataset.engine === 'idle', n, { timeout });
}

// The engine's answers in the log of a page: for every "bestmove", the
// position command before it, whether the move is legal there, and for a
// "go movetime" how long the answer took.
export async function engineAnswers(page) {
  const [log, times] = await page.evaluate(() => [window.engineLog.slice(), window.engineTimes.slice()]);
  let position = null;
  let go = null;
  const answers = [];
  log.forEach((entry, i) => {
    if (entry.startsWith('> position ')) position = entry.slice(2);
    if (entry.startsWith('> go')) go = { movetime: Number(entry.match(/movetime (\d+)/)?.[1] ?? NaN), at: times[i] };
    const answer = entry.match(/^< bestmove (\S+)/);
    if (answer) {
      const uci = answer[1];
      const legal = positionOf(position).moves({ verbose: true }).some((m) =>
        m.from === uci.slice(0, 2) && m.to === uci.slice(2, 4) && (!m.promotion || (uci[4] ?? 'q') === m.promotion));
      answers.push({ position, uci, legal, movetime: go?.movetime, took: go ? times[i] - go.at : NaN });
    }
  });
  return answers;
}

// The position command for the first ply moves of a game shown as SAN
// moves from a start position, and the FEN it reaches.
export function positionAfter(start, sans, ply = sans.length) {
  const chess = new Chess(start);
  const ucis = sans.slice(0, ply).map((san) => {
    const m = chess.move(san);
    return m.from + m.to + (m.promotion ?? '');
  });
  const base = start === new Chess().fen() ? 'position startpos' : `position fen ${start}`;
  return { command: ucis.length ? `${base} moves ${ucis.join(' ')}` : base, fen: chess.fen() };
}

// A chess.js board for a UCI position command.
export function positionOf(command) {
  const words = command.split(' ');
  let chess;
  let i;
  if (words[1] === 'startpos') {
    chess = new Chess();
    i = 2;
  } else {
    chess = new Chess(words.slice(2, 8).join(' '));
    i = 8;
  }
  if (words[i] === 'moves')
    for (const uci of words.slice(i + 1)) chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  return chess;
}

// The moves of a line shown as "12. Nf3 Nc6 13. Bb5" read from a position:
// the SAN moves, or an exception at the first one that is not legal there.
export function playSanLine(fen, text) {
  const chess = new Chess(fen);
  const sans = text.split(/\s+/).filter((t) => t && !/^\d+\.(\.\.)?$/.test(t));
  for (const san of sans) chess.move(san);
  return sans;
}

// A person's finger on a touch screen: a tap on each square, or one drag.
export async function tapMove(page, from, to) {
  for (const square of [from, to]) {
    const { x, y } = await squareCentre(page, square);
    await page.touchscreen.tap(x, y);
  }
}

export async function touchDragMove(page, from, to) {
  const a = await squareCentre(page, from);
  const b = await squareCentre(page, to);
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [{ x: a.x, y: a.y }]);
  for (let i = 1; i <= 8; i++) {
    await touch('touchMove', [{ x: a.x + (b.x - a.x) * i / 8, y: a.y + (b.y - a.y) * i / 8 }]);
    await page.waitForTimeout(20);
  }
  await touch('touchEnd', []);
  await cdp.detach();
}

// A phone held upright.
export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
