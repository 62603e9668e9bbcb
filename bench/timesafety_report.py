#!/usr/bin/env python3
"""Per-move clock figures from fastchess runs, for bench/timesafety.sh.

    timesafety_report.py CELLS_FILE

CELLS_FILE has one line per cell: engine<TAB>tc<TAB>load<TAB>uptime<TAB>log<TAB>pgn.
The log is fastchess's "-log level=trace engine=true" file: every UCI line with
the time fastchess wrote or read it. A move's "used" time is from fastchess
writing "go" to it reading "bestmove", the same interval its clock charges.
"left" is the engine's own clock in that "go" line.
"""
import re
import statistics
import sys

LINE = re.compile(r"^\[Engine\] \[(\d+):(\d+):(\d+(?:\.\d+)?)\] <\s*(\d+)>\s+(\S+) (<---|--->) (.*)$")
CLOCK_BUCKETS = [(0, 25), (25, 50), (50, 100), (100, 200), (200, 500), (500, 10**9)]


def side_to_move(position_line):
    tokens = position_line.split()
    moves = tokens.index("moves") + 1 if "moves" in tokens else len(tokens)
    side = "w"
    if len(tokens) > 1 and tokens[1] == "fen" and len(tokens) > 3:
        side = tokens[3]
    if (len(tokens) - moves) % 2 == 1:
        side = "b" if side == "w" else "w"
    return side


def go_value(tokens, name):
    if name in tokens:
        try:
            return int(tokens[tokens.index(name) + 1])
        except (IndexError, ValueError):
            return None
    return None


def log_lines(path):
    """Yields (seconds, engine key, direction, text) for every UCI line of a fastchess log."""
    last_t = None
    day = 0.0
    with open(path, errors="replace") as log:
        for raw in log:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            t = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
            if last_t is not None and t + day < last_t - 43200:
                day += 86400  # the run went past midnight
            t += day
            last_t = t
            yield t, (m.group(4), m.group(5)), m.group(6), m.group(7)


def parse_log(path):
    """Yields one dict per move the engine was asked for."""
    state = {}
    for t, key, direction, text in log_lines(path):
        s = state.setdefault(key, {"side": "w", "go": None})
        if direction == "<---":
            if text.startswith("position"):
                s["side"] = side_to_move(text)
            elif text.startswith("go"):
                tokens = text.split()
                clock = go_value(tokens, "wtime" if s["side"] == "w" else "btime")
                s["go"] = {"t": t, "left": clock, "first": None, "last": None, "nodes": None, "nps": None}
        else:
            g = s["go"]
            if g is None:
                continue
            if text.startswith("info"):
                if g["first"] is None:
                    g["first"] = t
                g["last"] = t
                tokens = text.split()
                n = go_value(tokens, "nodes")
                if n is not None:
                    g["nodes"] = n
                v = go_value(tokens, "nps")
                if v is not None:
                    g["nps"] = v
            elif text.startswith("bestmove"):
                yield {
                    "used": (t - g["t"]) * 1000,
                    "left": g["left"],
                    "to_first": None if g["first"] is None else (g["first"] - g["t"]) * 1000,
                    "after_last": None if g["last"] is None else (t - g["last"]) * 1000,
                    "nodes": g["nodes"],
                    "nps": g["nps"],
                }
                s["go"] = None


def ping_times(path):
    """Round trips of the "isready" pings that follow a "position", "go" or "isready", in ms: they need
    no work from an engine, so a long one shows the machine stalling the engine or fastchess."""
    sent, pending, times = {}, {}, []
    for t, key, direction, text in log_lines(path):
        if direction == "<---":
            if text.startswith("isready") and sent.get(key, "").startswith(("position", "go", "isready")):
                pending[key] = t
            sent[key] = text
        elif text.startswith("readyok") and key in pending:
            times.append((t - pending.pop(key)) * 1000)
    return times


def count_games(pgn_path):
    games = forfeits = 0
    try:
        with open(pgn_path, errors="replace") as pgn:
            for raw in pgn:
                if raw.startswith("[Event "):
                    games += 1
                elif raw.startswith("[Termination ") and "time forfeit" in raw:
                    forfeits += 1
    except FileNotFoundError:
        pass
    return games, forfeits


def fmt(value, digits=0):
    return "-" if value is None else f"{value:.{digits}f}"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    cells = []
    with open(sys.argv[1]) as f:
        for raw in f:
            parts = raw.rstrip("\n").split("\t")
            if len(parts) == 6:
                cells.append(parts)

    print()
    print("Per cell: games, games lost on time, moves played by the engines (from the openings file, no book), lowest clock at a 'go' (ms),")
    print("largest overrun = largest used/left (used ms / left ms of that move), median and largest time used (ms),")
    print("moves that used more than the clock left, the longest mid-game isready/readyok round trip (ms) and")
    print("how many took over 50 ms (stalls of the machine, not of a search), and the load average when the")
    print("cell started.")
    print("'over' is timed from the log; 'tloss' is fastchess's verdict, which uses its own timer and its own")
    print("rules at the last move of a period, so the two can differ by a few moves.")
    print()
    head = f"{'engine':<10} {'tc':<10} {'load':<5} {'games':>5} {'tloss':>5} {'moves':>6} {'lowclk':>7} " \
           f"{'maxover':>8} {'(used/left)':>13} {'med':>6} {'max':>6} {'over':>5} {'ping':>6} {'>50':>5}  loadavg"
    print(head)
    print("-" * len(head))
    details = []
    for engine, tc, load, uptime, log, pgn in cells:
        games, forfeits = count_games(pgn)
        # Every move counts, also one answered without any search output: the games start from
        # the openings file, where the engine's book is not consulted, and an instant answer on a
        # nearly empty clock is just what this benchmark is about.
        searched = [mv for mv in parse_log(log) if mv["left"] is not None]
        pings = ping_times(log)
        low = min((mv["left"] for mv in searched), default=None)
        worst = max(searched, key=lambda mv: mv["used"] / max(mv["left"], 1), default=None)
        ratio = None if worst is None else worst["used"] / max(worst["left"], 1)
        over = sum(1 for mv in searched if mv["used"] > mv["left"])
        pair = "-" if worst is None else f"{worst['used']:.0f}/{worst['left']}"
        print(f"{engine:<10} {tc:<10} {load:<5} {games:>5} {forfeits:>5} {len(searched):>6} {fmt(low):>7} "
              f"{fmt(ratio, 2):>8} {pair:>13} {fmt(median([m['used'] for m in searched]), 1):>6} "
              f"{fmt(max((m['used'] for m in searched), default=None)):>6} {over:>5} {fmt(max(pings, default=None)):>6} "
              f"{sum(1 for p in pings if p > 50):>5}  {uptime}")
        details.append((engine, tc, load, searched))

    print()
    print("By clock left at the 'go' (ms): moves, median/max used (ms), moves over the clock,")
    print("median ms from 'go' to the first output line (outside the search: reading, thread start, first")
    print("nodes, writing), median/max ms from the last info line to 'bestmove', median last reported nodes.")
    for engine, tc, load, searched in details:
        if not searched:
            continue
        print()
        print(f"{engine} {tc} {load}")
        print(f"  {'left':>10} {'moves':>6} {'medused':>8} {'maxused':>8} {'over':>5} {'go>1st':>7} "
              f"{'maxgo>1st':>9} {'last>bm':>8} {'maxlast>bm':>10} {'nodes':>9}")
        for lo, hi in CLOCK_BUCKETS:
            b = [mv for mv in searched if lo <= mv["left"] < hi]
            if not b:
                continue
            label = f"{lo}-{hi}" if hi < 10**9 else f"{lo}+"
            print(f"  {label:>10} {len(b):>6} {fmt(median([m['used'] for m in b]), 1):>8} "
                  f"{fmt(max(m['used'] for m in b)):>8} {sum(1 for m in b if m['used'] > m['left']):>5} "
                  f"{fmt(median([m['to_first'] for m in b]), 1):>7} "
                  f"{fmt(max((m['to_first'] for m in b if m['to_first'] is not None), default=None), 1):>9} "
                  f"{fmt(median([m['after_last'] for m in b]), 1):>8} "
                  f"{fmt(max((m['after_last'] for m in b if m['after_last'] is not None), default=None), 1):>10} "
                  f"{fmt(median([m['nodes'] for m in b])):>9}")


if __name__ == "__main__":
    main()
