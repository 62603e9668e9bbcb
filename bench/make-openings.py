#!/usr/bin/env python3
"""Makes bench/openings-balanced.epd, the start positions of bench/sprt.sh.

    bench/make-openings.py [options] > bench/openings-balanced.epd

How the file is made:
  1. The opening lines are those of Debian's scid-data catalogue
     (/usr/share/scid/data/scid.eco, about 10,000 named lines), read by the
     engine's own book tool into a scratch book: `tarnwick-book build`.
  2. The book's tree is walked with `tarnwick-book show`, following only moves
     that at least --min-lines catalogue lines go on with (so offbeat lines are
     left out). A line is cut into an opening at the first ply from --min-ply
     on where fewer than --split lines go on, where no common move follows, or
     at --max-ply at the latest. So a popular system gives several openings a
     few plies deeper, a rare one gives one, and no opening lies on the line of
     another.
  3. Stockfish scores each position (--depth, one thread, from a cleared
     table; Debian 12's stockfish 15.1 scored the file kept here); positions it does not score within --max-cp centipawns, and
     transpositions of positions already kept, are dropped.
  4. If more than --count are left, the ones most catalogue lines go through
     are kept. The file lists them in the order of the walk.

Each line is an EPD record with the moves from the start position (c0), the
number of catalogue lines through it (c1), and stockfish's score from the side
to move (ce) at its depth (acd). Same catalogue, tools and options: same file.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

SHOW_HEAD = re.compile(r"^(?:in the start position|after .*?): (\d+) lines go on")
SHOW_MOVE = re.compile(r"^\s+([a-h][1-8][a-h][1-8][qrbn]?)\s+(\d+)\s")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("--book-tool", default=os.path.join(REPO, "build-release", "tarnwick-book"),
                   help="the engine's book tool")
    p.add_argument("--eco", default="/usr/share/scid/data/scid.eco", help="opening catalogue (scid-data)")
    p.add_argument("--stockfish", default="/usr/games/stockfish", help="the engine that scores the positions")
    p.add_argument("--depth", type=int, default=12, help="its search depth")
    p.add_argument("--max-cp", type=int, default=50, help="largest score kept, either way")
    p.add_argument("--count", type=int, default=400, help="most positions written")
    p.add_argument("--min-ply", type=int, default=6, help="shortest opening")
    p.add_argument("--max-ply", type=int, default=10, help="longest opening")
    p.add_argument("--min-lines", type=int, default=3, help="catalogue lines a move needs to be followed")
    p.add_argument("--split", type=int, default=12, help="lines a position needs to be cut deeper")
    return p.parse_args()


def book_moves(tool, book, moves):
    """The moves the book goes on with after `moves`, with their line counts."""
    out = subprocess.run([tool, "show", book, *moves], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        m = SHOW_MOVE.match(line)
        if m:
            found.append((m.group(1), int(m.group(2))))
    return found


def walk(tool, book, args):
    """(moves, lines through) of every opening cut from the catalogue's tree."""
    openings = []

    def visit(moves, lines):
        ply = len(moves)
        common = [(mv, n) for mv, n in book_moves(tool, book, moves) if n >= args.min_lines] \
            if ply < args.max_ply else []
        if ply >= args.min_ply and (ply >= args.max_ply or lines < args.split or not common):
            openings.append((moves, lines))
            return
        for mv, n in common:
            visit(moves + [mv], n)

    visit([], sys.maxsize)
    return openings


class Stockfish:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended")
            lines.append(line.rstrip("\n"))
            if line.startswith(prefix):
                return lines

    def fen(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:].strip()
        raise RuntimeError("no Fen line")

    def score(self, moves, depth):
        """Centipawns from the side to move, or None for a mate score."""
        self.send("ucinewgame")
        self.send("position startpos moves " + " ".join(moves))
        self.send("isready")
        self.until("readyok")
        self.send(f"go depth {depth}")
        score = None
        for line in self.until("bestmove"):
            m = re.search(r" score (cp|mate) (-?\d+)", line)
            if m and " upperbound" not in line and " lowerbound" not in line:
                score = int(m.group(2)) if m.group(1) == "cp" else None
        return score

    def close(self):
        self.send("quit")
        self.p.wait()


def main():
    args = parse_args()
    for path in (args.book_tool, args.stockfish, args.eco):
        if not os.path.exists(path):
            sys.exit(f"make-openings.py: {path} not found (see --help)")
    with tempfile.TemporaryDirectory() as tmp:
        book = os.path.join(tmp, "catalogue.bok")
        subprocess.run([args.book_tool, "build", book, args.eco], capture_output=True, check=True)
        openings = walk(args.book_tool, book, args)
    print(f"{len(openings)} openings cut from the catalogue", file=sys.stderr)

    sf = Stockfish(args.stockfish)
    kept, seen, unbalanced = [], set(), 0
    for i, (moves, lines) in enumerate(openings):
        fen = sf.fen(moves).split()
        key = " ".join(fen[:4])
        if key in seen:
            continue
        cp = sf.score(moves, args.depth)
        if cp is None or abs(cp) > args.max_cp:
            unbalanced += 1
            continue
        seen.add(key)
        kept.append((i, key, fen[4], fen[5], moves, lines, cp))
    sf.close()
    print(f"{len(kept)} balanced and distinct, {unbalanced} beyond {args.max_cp} cp", file=sys.stderr)

    if len(kept) > args.count:
        kept = sorted(kept, key=lambda k: (-k[5], k[0]))[:args.count]
        kept.sort()
    for _, key, hmvc, fmvn, moves, lines, cp in kept:
        print(f'{key} hmvc {hmvc}; fmvn {fmvn}; c0 "{" ".join(moves)}"; c1 "{lines} lines"; '
              f'ce {cp}; acd {args.depth};')
    print(f"{len(kept)} written", file=sys.stderr)


if __name__ == "__main__":
    main()
