// Prints how long the page takes to review a game at a time per position
// (the page's default, 1 s, unless told), and the game with the review's
// marks and counts (no pass or fail).
//
//   node bench-review.mjs [game.pgn] [ms]   after bash scripts/web --build
//
// The default game: the engine against itself at 0.2 s a move, 40 moves
// (tests/fixtures/self-play-40.pgn).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startBrowser } from './tests/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const file = process.argv[2] ?? join(here, 'tests/fixtures/self-play-40.pgn');
const ms = process.argv[3];
const session = await startBrowser();
try {
  const page = await openPage(session);
  await page.fill('#pgn-import', readFileSync(file, 'utf8'));
  await page.click('#import-pgn');
  await page.waitForFunction(() => document.body.dataset.mode === 'analysis');
  if (ms) await page.selectOption('#review-time', ms);
  const time = await page.inputValue('#review-time');
  const plies = await page.locator('#moves button.move').count();
  const started = Date.now();
  await page.click('#review');
  await page.locator('#review-summary').waitFor({ state: 'visible', timeout: 0 });
  const took = (Date.now() - started) / 1000;
  console.log(`Review of ${plies / 2} moves (${plies + 1} positions) at ${Number(time) / 1000} s a position: ${took.toFixed(1)} s`);

  const moves = await page.locator('#moves li').evaluateAll((rows) => rows.map((row) =>
    `${row.value}.${row.querySelector('.ellipsis') ? '..' : ''} ${[...row.querySelectorAll('button.move')]
      .map((b) => b.firstChild.textContent + (b.querySelector('.mark')?.textContent ?? '')).join(' ')}`));
  console.log(moves.join(' '));
  const counts = await page.locator('#review-summary tbody tr').evaluateAll((rows) => rows.map((row) =>
    `${row.cells[0].textContent}: ${[...row.cells].slice(1).map((c) => `${c.textContent} ${c.dataset.kind}`).join(', ')}`));
  for (const line of counts) console.log(line);
  await page.locator('#graph').screenshot({ path: join(here, 'test-results', 'review-40-graph.png') });
  await page.context().close();
} finally {
  await session.close();
}
