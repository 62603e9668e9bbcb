// The game's clocks, as arithmetic on times in ms: nothing here reads the
// time itself, the caller hands in "now" (performance.now() on the page), so
// the tests can run a clock by numbers.
//
// A clock is { left: { w, b } (ms at the last press), increment (ms),
// running: 'w'|'b'|null, since (when the running side's time began to go) }.
// No clock runs until White's first move. A press ends the running side's
// move, adds its increment and starts the other side's time, after a delay
// where asked: the page lets the person's time begin only once the engine's
// move has been drawn on the board.

export const TIME_CONTROLS = [
  { id: 'none', name: 'No clock' },
  { id: '1+0', minutes: 1, increment: 0 },
  { id: '3+2', minutes: 3, increment: 2 },
  { id: '5+3', minutes: 5, increment: 3 },
  { id: '10+5', minutes: 10, increment: 5 },
  { id: '15+10', minutes: 15, increment: 10 },
  { id: 'custom', name: 'Custom' },
];

// Custom time controls: minutes from 0.1 (6 s) to 180, increments of 0 to 60 s.
export const CUSTOM_LIMITS = { minutes: [0.1, 180], increment: [0, 60] };

// The time control of an id ('5+3', 'none', or 'custom' with the custom
// fields): { minutes, increment } or null for no clock; an error sentence
// when the custom fields are out of range.
export function timeControl(id, custom = {}) {
  if (id === 'custom') {
    const minutes = Number(custom.minutes);
    const increment = Number(custom.increment);
    const [minLow, minHigh] = CUSTOM_LIMITS.minutes;
    const [incLow, incHigh] = CUSTOM_LIMITS.increment;
    if (!(minutes >= minLow && minutes <= minHigh) || !(increment >= incLow && increment <= incHigh))
      return { error: `A custom clock takes ${minLow} to ${minHigh} minutes and an increment of ${incLow} to ${incHigh} seconds.` };
    return { minutes, increment };
  }
  const control = TIME_CONTROLS.find((c) => c.id === id);
  return control?.minutes ? { minutes: control.minutes, increment: control.increment } : null;
}

export function newClock({ minutes, increment }) {
  const ms = Math.round(minutes * 60000);
  return { left: { w: ms, b: ms }, increment: Math.round(increment * 1000), running: null, since: null };
}

// The time a side has left at now (negative once its flag has fallen).
export function remaining(clock, side, now) {
  const used = clock.running === side ? Math.max(0, now - clock.since) : 0;
  return clock.left[side] - used;
}

// The side whose time has run out at now, or null.
export function flagged(clock, now) {
  if (!clock?.running) return null;
  return remaining(clock, clock.running, now) <= 0 ? clock.running : null;
}

// The clock after the side to move (mover) has moved at now: mover's time
// stops and gains the increment (if it was running), the other side's time
// begins delay ms later.
export function press(clock, mover, now, delay = 0) {
  const left = { ...clock.left };
  if (clock.running === mover) left[mover] = remaining(clock, mover, now) + clock.increment;
  const other = mover === 'w' ? 'b' : 'w';
  return { ...clock, left, running: other, since: now + delay };
}

// The clock stopped at now, both times kept (the end of the game).
export function stop(clock, now) {
  if (!clock.running) return clock;
  return { ...clock, left: { ...clock.left, [clock.running]: Math.max(0, remaining(clock, clock.running, now)) }, running: null, since: null };
}

// The clock's times for the engine's "go": whole ms, at least 1.
export function goTimes(clock, now) {
  const ms = (side) => Math.max(1, Math.floor(remaining(clock, side, now)));
  return { wtime: ms('w'), btime: ms('b'), winc: clock.increment, binc: clock.increment };
}

// A time left as a person reads it: "1:05:00", "4:59", under 10 s with
// tenths "0:09.4"; never below "0:00". Rounded down, so "0:00" shows only
// once the time is gone.
export function formatClock(ms) {
  const left = Math.max(0, ms);
  if (left < 10000) {
    const tenths = Math.floor(left / 100);
    return `0:0${Math.floor(tenths / 10)}.${tenths % 10}`;
  }
  const total = Math.floor(left / 1000);
  const [h, m, s] = [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60];
  const pad = (n) => String(n).padStart(2, '0');
  return h ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

// How long until the shown time can change, for the page's next look at
// the clock: a tenth under 10 s, otherwise the next whole second.
export function untilChange(clock, now) {
  if (!clock?.running) return null;
  const left = remaining(clock, clock.running, now);
  if (left <= 0) return 0;
  const step = left < 10000 ? 100 : 1000;
  // Before the side's time begins (the delay after a press), nothing changes.
  return Math.max(0, clock.since - now) + (left % step || step);
}
