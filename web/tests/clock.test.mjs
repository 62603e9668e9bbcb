// The clocks and the levels without a browser: the arithmetic of a game on
// the clock, run by numbers in place of the time.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { flagged, formatClock, goTimes, newClock, press, remaining, stop, timeControl, untilChange } from '../src/clock.js';
import { LEVELS, goCommand } from '../src/levels.js';

describe('the clock', () => {
  it('runs only after White\'s first move, then for the side to move, adding the increment to the side that moved', () => {
    let clock = newClock({ minutes: 3, increment: 2 });
    assert.equal(clock.running, null);
    assert.equal(remaining(clock, 'w', 50000), 180000, 'no time goes before the first move');
    clock = press(clock, 'w', 50000);  // White's first move: free, and no increment
    assert.deepEqual([clock.left.w, clock.running], [180000, 'b']);
    assert.equal(remaining(clock, 'b', 54000), 176000);
    assert.equal(remaining(clock, 'w', 54000), 180000, 'the side not to move keeps its time');
    clock = press(clock, 'b', 54000);
    assert.deepEqual(clock.left, { w: 180000, b: 178000 }, 'Black used 4 s and gained 2 s');
    clock = press(clock, 'w', 64500);
    assert.deepEqual(clock.left, { w: 171500, b: 178000 });
  });

  it('starts the next side\'s time after the delay asked for, and not before', () => {
    let clock = press(newClock({ minutes: 1, increment: 0 }), 'w', 0);
    clock = press(clock, 'b', 1000, 150);  // the engine's reply, drawn for 150 ms
    assert.equal(remaining(clock, 'w', 1100), 60000, 'within the delay');
    assert.equal(remaining(clock, 'w', 1150), 60000);
    assert.equal(remaining(clock, 'w', 2150), 59000);
    assert.equal(untilChange(clock, 1000), 1150, 'nothing to redraw before the time begins');
  });

  it('says whose flag fell, and keeps the times once stopped', () => {
    let clock = press(newClock({ minutes: 0.1, increment: 0 }), 'w', 0);  // 6 s
    assert.equal(flagged(clock, 5999), null);
    assert.equal(flagged(clock, 6000), 'b');
    clock = press(clock, 'b', 2000);
    assert.equal(flagged(clock, 7999), null);
    assert.equal(flagged(clock, 8000), 'w');
    const stopped = stop(clock, 9000);
    assert.deepEqual([stopped.left, stopped.running], [{ w: 0, b: 4000 }, null]);
    assert.equal(flagged(stopped, 1e9), null);
    assert.equal(flagged(null, 0), null);
  });

  it('gives the engine its times as whole ms, never 0', () => {
    const clock = press(press(newClock({ minutes: 5, increment: 3 }), 'w', 0), 'b', 2500.7);
    assert.deepEqual(goTimes(clock, 3000.2), { wtime: 299500, btime: 300499, winc: 3000, binc: 3000 });
    assert.equal(goTimes(clock, 1e9).wtime, 1);
  });

  it('shows times as a person reads them', () => {
    const cases = [[900000, '15:00'], [3723000, '1:02:03'], [65999, '1:05'], [10000, '0:10'], [9999, '0:09.9'],
      [500, '0:00.5'], [99, '0:00.0'], [-40, '0:00.0']];
    for (const [ms, text] of cases) assert.equal(formatClock(ms), text, String(ms));
    const clock = press(newClock({ minutes: 1, increment: 0 }), 'w', 0);
    assert.equal(untilChange(clock, 250), 750, 'to the next second');
    assert.equal(untilChange(clock, 50030), 70, 'to the next tenth under 10 s');
  });

  it('takes the listed controls and a custom one within its limits', () => {
    const cases = [['none', {}, null], ['1+0', {}, { minutes: 1, increment: 0 }], ['15+10', {}, { minutes: 15, increment: 10 }],
      ['custom', { minutes: '0.1', increment: '0' }, { minutes: 0.1, increment: 0 }],
      ['custom', { minutes: '25', increment: '7.5' }, { minutes: 25, increment: 7.5 }]];
    for (const [id, custom, control] of cases) assert.deepEqual(timeControl(id, custom), control, id);
    for (const custom of [{ minutes: '0', increment: '0' }, { minutes: '', increment: '1' }, { minutes: '5', increment: '-1' }, { minutes: '500', increment: '0' }])
      assert.match(timeControl('custom', custom).error, /custom clock takes/, JSON.stringify(custom));
  });
});

describe('the levels', () => {
  it('limit the engine\'s nodes, capped by the time a move or by the clock, full strength by the time alone', () => {
    assert.equal(LEVELS.length, 8);
    const nodes = LEVELS.slice(0, -1).map((l) => l.nodes);
    assert.deepEqual(nodes, [...nodes].sort((a, b) => a - b), 'each level searches more than the one below');
    assert.equal(goCommand(1, { movetime: 500 }), `go nodes ${LEVELS[0].nodes} movetime 500`);
    assert.equal(goCommand(8, { movetime: 100 }), 'go movetime 100');
    const times = { wtime: 1000, btime: 2000, winc: 0, binc: 0 };
    assert.equal(goCommand(3, { movetime: 500, times }), `go nodes ${LEVELS[2].nodes} wtime 1000 btime 2000 winc 0 binc 0`);
    assert.equal(goCommand(8, { movetime: 500, times }), 'go wtime 1000 btime 2000 winc 0 binc 0');
  });
});
