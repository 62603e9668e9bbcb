// The engine's strength levels: each is a limit the engine takes in "go"
// (nodes), with the time (its clock, or the time a move chosen for a game
// without a clock) as a cap; full strength is the time alone. bench/levels.sh matches each level against the one below natively
// with these very limits (at the page's default of 1 s a move); the names say what those matches measured.

export const LEVELS = [
  { level: 1, nodes: 1, name: 'Beginner: plays the first move it looks at' },
  { level: 2, nodes: 60, name: 'Looks one move ahead' },
  { level: 3, nodes: 300, name: 'Looks two or three moves ahead' },
  { level: 4, nodes: 1500, name: 'Club beginner' },
  { level: 5, nodes: 6000, name: 'Casual player' },
  { level: 6, nodes: 25000, name: 'Club player' },
  { level: 7, nodes: 100000, name: 'Strong club player' },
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
