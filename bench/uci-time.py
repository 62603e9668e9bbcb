#!/usr/bin/env python3
"""Times one command of a chess engine from the outside, the same way for
every engine, so that figures of different engines can stand side by side.
Start-up (tables, a network file, a hash table) is left out: the clock starts
when the engine has answered isready after its set-up, and stops at the line
that ends the command.

  uci-time.py perft ENGINE [ARG...] -- COMMAND
      sends COMMAND (e.g. "perft 6", or "go perft 6") and waits for the line
      "Nodes searched: N"; prints "SECONDS N".
  uci-time.py search --fen FEN --movetime MS [--hash MB] ENGINE [ARG...]
      a UCI search of one thread from a new game; prints "NPS NODES SECONDS",
      NPS being the last "nodes" an info line gave over the time from the go to
      that line (the engines' own nps fields are computed in different ways).

Exits non-zero, printing nothing on stdout, when the engine dies or does not
answer within the time limit.
"""
import argparse
import re
import subprocess
import sys
import threading
import time


class Engine:
    def __init__(self, argv, cwd=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1, cwd=cwd)
        self.lines = []  # (time, line)
        self.cond = threading.Condition()
        self.done = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.perf_counter()
            with self.cond:
                self.lines.append((now, line.rstrip('\r\n')))
                self.cond.notify_all()
        with self.cond:
            self.done = True
            self.cond.notify_all()

    def send(self, text):
        self.proc.stdin.write(text + '\n')
        self.proc.stdin.flush()

    def wait_for(self, test, timeout, start=0):
        """Index of the first line from start on that passes test."""
        deadline = time.monotonic() + timeout
        i = start
        with self.cond:
            while True:
                while i < len(self.lines):
                    if test(self.lines[i][1]):
                        return i
                    i += 1
                if self.done:
                    raise RuntimeError('engine ended')
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError('no answer in time')
                self.cond.wait(left)

    def handshake(self, timeout=60):
        # Some engines answer isready only once they are in UCI mode.
        self.send('uci')
        return self.wait_for(lambda l: l.strip() == 'uciok', timeout)

    def ready(self, timeout=60):
        mark = len(self.lines)
        self.send('isready')
        return self.wait_for(lambda l: l.strip() == 'readyok', timeout, mark)

    def close(self):
        try:
            self.send('quit')
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()


def perft(args):
    engine = Engine(args.engine)
    try:
        engine.handshake()
        engine.ready()
        mark = len(engine.lines)
        start = time.perf_counter()
        engine.send(args.command)
        i = engine.wait_for(lambda l: l.startswith('Nodes searched'), args.timeout, mark)
        t, line = engine.lines[i]
        nodes = int(re.search(r'(\d+)', line).group(1))
        print(f'{t - start:.4f} {nodes}')
    finally:
        engine.close()


def search(args):
    engine = Engine(args.engine)
    try:
        engine.handshake()
        names = ' '.join(l for _, l in engine.lines)
        engine.send(f'setoption name Hash value {args.hash}')
        # One thread each, whatever the option is called.
        if 'name Threads ' in names:
            engine.send('setoption name Threads value 1')
        if 'name Number of Threads ' in names:
            engine.send('setoption name Number of Threads value 1')
        if 'name OwnBook ' in names:
            engine.send('setoption name OwnBook value false')
        engine.send('ucinewgame')
        engine.send(f'position fen {args.fen}')
        engine.ready()
        mark = len(engine.lines)
        start = time.perf_counter()
        engine.send(f'go movetime {args.movetime}')
        end = engine.wait_for(lambda l: l.startswith('bestmove'), args.movetime / 1000 + 60, mark)
        best = None
        for t, line in engine.lines[mark:end]:
            m = re.search(r'\bnodes (\d+)', line)
            if line.startswith('info') and m:
                best = (int(m.group(1)), t - start)
        if best is None or best[1] <= 0:
            raise RuntimeError('no info line with nodes')
        nodes, seconds = best
        print(f'{nodes / seconds:.0f} {nodes} {seconds:.3f}')
    finally:
        engine.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='mode', required=True)
    p = sub.add_parser('perft')
    p.add_argument('--timeout', type=float, default=600)
    p.add_argument('rest', nargs=argparse.REMAINDER)
    s = sub.add_parser('search')
    s.add_argument('--fen', required=True)
    s.add_argument('--movetime', type=int, default=3000)
    s.add_argument('--hash', type=int, default=16)
    s.add_argument('engine', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    try:
        if args.mode == 'perft':
            if '--' not in args.rest:
                parser.error('perft: ENGINE [ARG...] -- COMMAND')
            cut = args.rest.index('--')
            args.engine, args.command = args.rest[:cut], ' '.join(args.rest[cut + 1:])
            perft(args)
        else:
            if args.engine and args.engine[0] == '--':
                args.engine = args.engine[1:]
            search(args)
    except RuntimeError as error:
        print(f'uci-time.py: {error}', file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
