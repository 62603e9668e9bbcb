// Several best lines from an engine that reports one: the best line is
// searched to a depth, then the best of the moves not yet shown (go depth D
// searchmoves ...), and so on, each search as deep as the first; then all
// again one ply deeper. Pure functions; main.js runs the searches.
import { Chess } from 'chess.js';

export const MAX_LINES = 5;
export const MAX_DEPTH = 40;

// The go command for line k (from 0) of a round at depth, given the first
// moves of the lines found before it in the round; null when no move is left.
export function linesGo(fen, depth, found) {
  if (found.length === 0) return `go depth ${depth}`;
  const shown = new Set(found.map((line) => line.pv[0]));
  const rest = new Chess(fen).moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? '')).filter((uci) => !shown.has(uci));
  return rest.length ? `go depth ${depth} searchmoves ${rest.join(' ')}` : null;
}

// A score ({ cp } or { mate }, from the side to move) as one number, higher better for that side.
export function moverValue(score) {
  if (!score) return -Infinity;
  if (score.mate !== undefined) return score.mate > 0 ? 1e6 - score.mate : -1e6 - score.mate;
  return score.cp;
}

// The lines to show: those of the round under way where it has found them,
// the round before's for the rest; best first.
export function linesShown(multi) {
  if (!multi) return [];
  const lines = multi.found.slice();
  const seen = new Set(lines.map((line) => line.pv[0]));
  for (const line of multi.previous) {
    if (lines.length >= multi.count || seen.has(line.pv[0])) continue;
    lines.push(line);
    seen.add(line.pv[0]);
  }
  return lines.sort((a, b) => moverValue(b.score) - moverValue(a.score));
}
