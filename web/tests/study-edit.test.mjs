// Editing a study and files of many games in Debian's chromium, through the
// page's DOM: comments typed for a move, before the first and before a
// variation's first move, marks set by hand, arrows and circles drawn and
// read from [%cal]/[%csl] (in analysis and during a game against the
// engine), all exported and kept across a reload; undo and redo many steps deep; a file of several
// games as a list; a deleted saved game brought back.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { RESULTS, choose, clickMove, sharedBrowser, squareCentre, waitForEngine, waitForPlies } from './browser.mjs';

const shared = sharedBrowser();
const { withPage } = shared;
const waitForPly = (page, ply) => page.waitForFunction((ply) => document.getElementById('board').dataset.ply === String(ply), ply);
const shapes = (page) => page.getAttribute('#board', 'data-shapes');
const moveTexts = (page) => page.locator('#moves button.move').evaluateAll((buttons) => buttons.map((b) => b.textContent));
const comments = (page) => page.locator('#moves .comment').allTextContents();

async function importPgn(page, text) {
  await page.fill('#pgn-import', text);
  await page.click('#import-pgn');
  await page.waitForFunction(() => document.body.dataset.mode === 'analysis' || !document.getElementById('game-list').hidden ||
    !document.getElementById('import-error').hidden);
}

// A drag with the right button, as a person draws: an arrow, or a circle when both squares are one.
async function draw(page, from, to, modifiers = []) {
  const a = await squareCentre(page, from);
  const b = await squareCentre(page, to);
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(b.x, b.y, { steps: 6 });
  // The board finds the square under the pointer at its next frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.mouse.up({ button: 'right' });
  for (const key of modifiers) await page.keyboard.up(key);
}

async function exported(page) {
  await page.click('#copy-pgn');
  await page.locator('#pgn').waitFor({ state: 'visible' });
  return page.inputValue('#pgn');
}

describe('editing a study', () => {
  it('draws a comment\'s arrows and circles, keeps those drawn, comments and marks with the move, exports them and keeps them across a reload', async () => {
    await withPage(async (page) => {
      await importPgn(page, '1. e4 { [%cal Gg1f3,Re2e4][%csl Gd4] } e5 2. Nf3 *');
      await page.keyboard.press('ArrowRight');
      await waitForPly(page, 1);
      // The comment's shapes, drawn in their colours; the engine's arrow is none of them.
      assert.equal(await shapes(page), 'gg1f3 re2e4 gd4');
      // The board draws the engine's arrow at its next frame after the page gave it.
      await page.waitForFunction(() => document.getElementById('board').dataset.arrow !== '' &&
        document.querySelector('#board svg.cg-shapes line[stroke="#7b3fb5"]') !== null);
      const strokes = await page.locator('#board svg.cg-shapes line').evaluateAll((lines) => lines.map((l) => l.getAttribute('stroke')));
      assert.deepEqual([...new Set(strokes)].sort(), ['#15781B', '#7b3fb5', '#882020'].sort());

      // Drawn by the person: kept with the move when stepping away and back.
      await draw(page, 'b8', 'c6', ['Alt']);
      await draw(page, 'f7', 'f7', ['Shift']);
      await page.waitForFunction(() => document.getElementById('board').dataset.shapes === 'gd4 rf7 gg1f3 re2e4 bb8c6');
      await page.keyboard.press('ArrowRight');
      await waitForPly(page, 2);
      assert.equal(await shapes(page), '');
      await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 1);
      assert.equal(await shapes(page), 'gd4 rf7 gg1f3 re2e4 bb8c6');

      // Marks by hand: one of each kind at a time, shown in the list.
      for (const [nag, shown] of [['5', 'e4!?'], ['1', 'e4!'], ['1', 'e4']]) {
        await page.click(`#study-edit button[data-nag="${nag}"]`);
        await page.waitForFunction((shown) => document.querySelector('#moves button.move').textContent === shown, shown);
      }
      await page.click('#study-edit button[data-nag="3"]');
      await page.selectOption('#position-mark', '16');
      await page.waitForFunction(() => document.querySelector('#moves button.move').textContent === 'e4!! \u00b1');

      // Comments typed: on a move, and before the first.
      await page.fill('#comment-text', 'Best by test.');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await page.click('#moves button.move[data-ply="2"]');
      await waitForPly(page, 2);
      assert.equal(await page.inputValue('#comment-text'), '');
      await page.fill('#comment-text', 'Symmetry.');
      await page.click('#first');
      await waitForPly(page, 0);
      assert.match(await page.textContent('#comment-label'), /before the first move/);
      await page.fill('#comment-text', 'An open game.');
      await page.locator('#comment-text').blur();
      await page.waitForFunction(() => document.querySelectorAll('#moves .comment').length === 3);
      assert.deepEqual(await comments(page), ['An open game.', 'Best by test.', 'Symmetry.']);
      const pgn = await exported(page);
      // The engine's scores go into the comments too ([%eval]); beside them the person's own.
      assert.match(pgn, /\{ An open game\. \} 1\. e4 \$3 \$16 \{ (\[%eval \S+\] )?Best by test\. \[%csl Gd4,Rf7\] \[%cal Gg1f3,Re2e4,Bb8c6\] \}/);
      assert.match(pgn, /1\.\.\. e5 \{ (\[%eval \S+\] )?Symmetry\. \} 2\. Nf3 \*/);
      await page.click('#moves button.move[data-ply="1"]');
      await waitForPly(page, 1);
      await page.screenshot({ path: join(RESULTS, 'study-annotated.png'), fullPage: true });

      await page.reload();
      await waitForEngine(page);
      await waitForPly(page, 1);
      assert.equal(await shapes(page), 'gd4 rf7 gg1f3 re2e4 bb8c6');
      assert.deepEqual(await moveTexts(page), ['e4!! \u00b1', 'e5', 'Nf3']);
      const withoutScores = (text) => text.replace(/\[%eval \S+\] /g, '');
      assert.equal(withoutScores(await exported(page)), withoutScores(pgn));
    });
  });

  it('types the comment before a variation\'s first move, as the list shows it, exports it, undoes it and keeps it across a reload', async () => {
    await withPage(async (page) => {
      await importPgn(page, '1. e4 e5 ( { Old } 1... c5 ) ( 1... e6 ) 2. Nf3 *');
      const before = () => page.locator('.variation .comment').allTextContents();
      const shownBox = () => page.locator('#comment-before-text').isVisible();
      await page.click('#moves button.move[data-ply="2"]');
      await waitForPly(page, 2);
      assert.equal(await shownBox(), false, 'a main line move has none of its own');
      await page.click('#moves .var-move >> text=c5');
      await page.locator('#comment-before-text').waitFor();
      assert.match(await page.textContent('#comment-before-label'), /before 1\.\.\.\s*c5/);
      assert.equal(await page.inputValue('#comment-before-text'), 'Old');
      await page.fill('#comment-before-text', 'The Sicilian instead.');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.variation .comment')?.textContent === 'The Sicilian instead.');
      await page.click('#moves .var-move >> text=e6');
      await page.fill('#comment-before-text', 'Or the French.');
      await page.locator('#comment-before-text').blur();
      await page.waitForFunction(() => document.querySelectorAll('.variation .comment').length === 2);
      assert.deepEqual(await before(), ['The Sicilian instead.', 'Or the French.']);
      assert.equal(await page.inputValue('#comment-text'), '', 'the comment after the move is another');
      await page.locator('#study-edit').screenshot({ path: join(RESULTS, 'study-comment-before.png') });
      // The engine's scores of the positions shown go into the PGN too.
      assert.match((await exported(page)).replace(/ \{ \[%eval \S+\] \}/g, ''), /1\. e4 e5 \(\{ The Sicilian instead\. \} 1\.\.\. c5\) \(\{ Or the French\. \} 1\.\.\. e6\) 2\. Nf3 \*/);

      await page.click('#undo-edit');
      await page.waitForFunction(() => document.querySelectorAll('.variation .comment').length === 1);
      await page.click('#redo-edit');
      await page.waitForFunction(() => document.querySelectorAll('.variation .comment').length === 2);
      await page.reload();
      await waitForEngine(page);
      await page.locator('#comment-before-text').waitFor();
      assert.equal(await page.inputValue('#comment-before-text'), 'Or the French.', 'the move shown, its comment kept');
      assert.deepEqual(await before(), ['The Sicilian instead.', 'Or the French.']);
    });
  });

  it('keeps the shapes drawn during a game with the move on the board, in the saved game and its PGN', async () => {
    await withPage(async (page) => {
      await choose(page, '#movetime', '100');
      await clickMove(page, 'e2', 'e4');
      await waitForPlies(page, 2);
      // On the engine's reply, drawn while the game goes on.
      await draw(page, 'g1', 'f3');
      await draw(page, 'd4', 'd4', ['Shift']);
      await page.waitForFunction(() => document.getElementById('board').dataset.shapes === 'rd4 gg1f3');
      await clickMove(page, 'g1', 'f3');
      await waitForPlies(page, 4);
      assert.equal(await shapes(page), '', 'the next position has its own');
      // On a position looked back at.
      for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowLeft');
      await waitForPly(page, 1);
      await draw(page, 'e4', 'e4');
      await page.waitForFunction(() => document.getElementById('board').dataset.shapes === 'ge4');
      await page.keyboard.press('ArrowRight');
      await waitForPly(page, 2);
      assert.equal(await shapes(page), 'rd4 gg1f3');
      await page.keyboard.press('End');
      await waitForPly(page, 4);
      assert.match(await exported(page), /1\. e4 \{ \[%csl Ge4\] \} 1\.\.\. \S+ (\{book\} )?\{ \[%csl Rd4\]\[%cal Gg1f3\] \} 2\. Nf3 /);

      await page.reload();
      await waitForEngine(page);
      await waitForPly(page, 4);
      for (const [key, ply, drawn] of [['ArrowLeft', 3, ''], ['ArrowLeft', 2, 'rd4 gg1f3'], ['ArrowLeft', 1, 'ge4']]) {
        await page.keyboard.press(key);
        await waitForPly(page, ply);
        assert.equal(await shapes(page), drawn, `ply ${ply} after the reload`);
      }
    });
  });

  it('undoes and redoes every change to the tree, many steps deep', async () => {
    await withPage(async (page) => {
      await importPgn(page, '1. e4 e5 *');
      await page.keyboard.press('End');
      await waitForPly(page, 2);
      await clickMove(page, 'g1', 'f3');
      await waitForPly(page, 3);
      await clickMove(page, 'b8', 'c6');
      await waitForPly(page, 4);
      await page.click('#study-edit button[data-nag="1"]');
      await page.fill('#comment-text', 'Developing.');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('#moves .comment').length === 1);
      await page.click('#moves button.move[data-ply="2"]');
      await waitForPly(page, 2);
      await page.click('#delete-move');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1);
      await page.locator('#board-keys').focus();
      await page.evaluate(() => document.activeElement.blur());

      const state = async () => [(await moveTexts(page)).join(' '), (await comments(page)).join(' ')];
      // Each step back, by the button or the keys, then forward again.
      const steps = [
        ['#undo-edit', 'e4 e5 Nf3 Nc6!', 'Developing.'],
        ['Control+z', 'e4 e5 Nf3 Nc6!', ''],
        ['#undo-edit', 'e4 e5 Nf3 Nc6', ''],
        ['Control+z', 'e4 e5 Nf3', ''],
        ['#undo-edit', 'e4 e5', ''],
        ['#redo-edit', 'e4 e5 Nf3', ''],
        ['Control+y', 'e4 e5 Nf3 Nc6', ''],
        ['Control+Shift+z', 'e4 e5 Nf3 Nc6!', ''],
      ];
      for (const [how, moves, said] of steps) {
        if (how.startsWith('#')) await page.click(how);
        else await page.keyboard.press(how);
        await page.waitForFunction(([moves, said]) => [...document.querySelectorAll('#moves button.move')].map((b) => b.textContent).join(' ') === moves &&
          [...document.querySelectorAll('#moves .comment')].map((c) => c.textContent).join(' ') === said, [moves, said]);
        assert.deepEqual(await state(), [moves, said], how);
      }
      assert.equal(await page.isDisabled('#redo-edit'), false);
      // A new change after an undo: nothing left to redo.
      await page.click('#study-edit button[data-nag="2"]');
      await page.waitForFunction(() => document.getElementById('redo-edit').disabled);
    });
  });
});

describe('a file of several games', () => {
  const FILE = [
    '[Event "Club night"]\n[White "Ada"]\n[Black "Ben"]\n[Result "1-0"]\n\n1. d4 d5 2. c4 e6 1-0',
    '[Event "Club night"]\n[White "Cy"]\n[Black "Di"]\n[Result "0-1"]\n\n1. e4 c5 2. Nf3 d6 0-1',
    '[Event "Blitz"]\n[White "<b>Ed</b>"]\n[Black "Fay"]\n[Result "1/2-1/2"]\n[Opening "Own name"]\n\n1. Nf3 Nf6 1/2-1/2',
  ].join('\n\n');

  it('opens as a list to choose from; each game opens, and is saved into the saved games', async () => {
    await withPage(async (page) => {
      await page.setInputFiles('#pgn-file', { name: 'club.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(FILE) });
      await page.waitForSelector('#game-list:not([hidden]) tbody tr');
      const rows = await page.locator('#game-list tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].slice(1, 5).map((c) => c.textContent)));
      assert.deepEqual(rows, [['Ada', 'Ben', '1-0', 'Club night'], ['Cy', 'Di', '0-1', 'Club night'], ['<b>Ed</b>', 'Fay', '1/2-1/2', 'Blitz']]);
      const openings = await page.locator('#game-list .listed-opening').allTextContents();
      assert.equal(openings[2], 'Own name');
      assert.equal(await page.getAttribute('body', 'data-mode'), 'play', 'the game open stays until one is chosen');
      await page.locator('#game-list').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(RESULTS, 'game-list.png') });

      await page.click('#game-list button[data-open="1"]');
      await page.waitForFunction(() => document.body.dataset.mode === 'analysis' && document.querySelectorAll('#moves button.move').length === 4);
      assert.deepEqual(await moveTexts(page), ['e4', 'c5', 'Nf3', 'd6']);
      assert.match(await page.textContent('#game-info'), /Cy – Di/);
      await page.click('#game-list button[data-save="2"]');
      await page.waitForSelector('#game-list button[data-save="2"]:disabled');
      await page.click('#save-all-listed');
      await page.waitForSelector('#save-all-listed:disabled');
      const names = await page.locator('#saved-list .saved-name').allTextContents();
      assert.deepEqual(names.slice().sort(), ['<b>Ed</b> – Fay', 'Ada – Ben', 'Cy – Di'].sort());

      // A saved game deleted can be brought back.
      await page.locator('#saved-list li', { hasText: 'Ada – Ben' }).locator('.saved-delete').click();
      await page.waitForFunction(() => document.querySelectorAll('#saved-list .saved-name').length === 2);
      assert.match(await page.textContent('#saved-deleted'), /“Ada – Ben” deleted/);
      await page.click('#saved-restore');
      await page.waitForFunction(() => document.querySelectorAll('#saved-list .saved-name').length === 3);
      await page.locator('#saved-list .saved-name', { hasText: 'Ada – Ben' }).click();
      await page.waitForFunction(() => [...document.querySelectorAll('#moves button.move')].map((b) => b.textContent).join(' ') === 'd4 d5 c4 e6');

      await page.click('#close-list');
      await page.waitForSelector('#game-list', { state: 'hidden' });
    });
  });
});
