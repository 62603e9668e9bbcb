// The engine's strength levels: each but the last a limit on the positions
// the engine searches for a move ("go nodes N"), with the time (its clock,
// or the time a move chosen for a game without a clock) as a cap; full
// strength is the time alone. bench/levels.sh plays each level against the
// one below natively with these very limits (the README gives its table):
// each won clearly, so a level is named by what it searches, no more.

export const LEVELS = [
  { level: 1, nodes: 1, name: '1 position a move (beginner)' },
  { level: 2, nodes: 60, name: '60 positions a move' },
  { level: 3, nodes: 300, name: '300 positions a move' },
  { level: 4, nodes: 1500, name: '1,500 positions a move' },
  { level: 5, nodes: 6000, name: '6,000 positions a move' },
  { level: 6, nodes: 25000, name: '25,000 positions a move' },
  { level: 7, nodes: 50000, name: '50,000 positions a move' },
  { level: 8, nodes: null, name: 'Full strength' },
];

export const DEFAULT_LEVEL = 8;

export function levelOf(number) {
  return LEVELS.find((l) => l.level === number) ?? LEVELS.at(-1);
}

// The "go" command of a level: on a clock, with the clock's times (clock.js,
// goTimes), else with the time a move (ms).
export function goCommand(number, { movetime, times = null }) {
  const { nodes } = levelOf(number);
  const limit = nodes ? ` nodes ${nodes}` : '';
  if (!times) return `go${limit} movetime ${movetime}`;
  const { wtime, btime, winc, binc } = times;
  return `go${limit} wtime ${wtime} btime ${btime} winc ${winc} binc ${binc}`;
}
