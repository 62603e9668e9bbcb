// A file (or paste) of several games as a list to choose from: each game's
// players, result, event and opening, read from its tags, the opening named
// from its moves where the tags do not name it. Pure, no DOM.
import { Chess } from 'chess.js';
import { START_FEN } from './game.js';
import { openingOf } from './openings.js';

// The moves looked through for the opening's name: a catalogue names its
// lines within the first twenty moves or so.
const OPENING_PLIES = 40;

const known = (value) => (value && !/^\?*$/.test(value) ? value : null);

// The opening of a game's main line (SANs from the start): the last named
// position within OPENING_PLIES, or null; the moves stop at one not legal.
function openingOfLine(table, sans) {
  if (!table) return null;
  const chess = new Chess();
  let found = null;
  for (const san of sans.slice(0, OPENING_PLIES)) {
    try {
      chess.move(san.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'));
    } catch {
      break;
    }
    found = openingOf(table, chess.fen()) ?? found;
  }
  return found ? `${found.code} ${found.name}` : null;
}

// The list's entries for games read by splitPgn (pgn.js): [{ white, black,
// result, event, date, opening, moves (full moves of the main line) }].
// table: the opening names (openings.js), or null.
export function gameSummaries(games, table) {
  return games.map((game) => {
    const tag = Object.fromEntries(game.tags);
    const fromStart = tag.FEN === undefined || tag.SetUp === '0' || tag.FEN === START_FEN;
    const named = [known(tag.ECO), known(tag.Opening)].filter(Boolean).join(' ');
    return {
      white: known(tag.White) ?? '?',
      black: known(tag.Black) ?? '?',
      result: known(tag.Result) ?? game.result ?? '*',
      event: [known(tag.Event), known(tag.Site)].filter(Boolean).join(', '),
      date: known(tag.Date?.replace(/\.\?\?/g, '')) ?? '',
      opening: named || (fromStart ? openingOfLine(table, game.line.map((m) => m.san)) : null) || '',
      moves: Math.ceil(game.line.length / 2),
    };
  });
}
