// Think: "TEST", the move generator's speed, and "bench", the search's signature.
#include <cstdio>
#include <memory>
#include <string>

#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {
constexpr int GeneratorCalls = 5000000;

// The general floating-point format: up to 15 significant digits, no trailing zeros.
std::string FormatGeneral(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}
}  // namespace

// RunGeneratorTest(): five million generations of white's moves in pos.
// Flattened, so that GenerateMoves is compiled into the loop for
// white whatever the inliner makes of it elsewhere (its slider and pawn
// routines stay calls, as in the search): the figure then does not move with
// the inliner's choices.
[[gnu::flatten]] std::string RunGeneratorTest(const Position& pos) {
  MoveList list;
  const double start = ClockMs();
  for (int i = 0; i < GeneratorCalls; ++i) {
    GenerateMoves(pos, White, AllMoves, list);
    asm volatile("" : : "r"(&list) : "memory");  // every generation is work to be measured
  }
  const int64_t ms = static_cast<int64_t>(ClockMs() - start);
  return "Nodes=" + std::to_string(GeneratorCalls) + " Time=" + FormatGeneral(static_cast<double>(ms) / 1000) +
         " NPS=" + FormatGeneral(GeneratorCalls / static_cast<double>(ms) * 1000);
}

namespace {

constexpr int BenchDepth = 8;
constexpr uint16_t BenchHashMB = 16;

// Openings, middlegames, endgames, promotions, mates and a stalemate.
constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 3 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BP2N1P/PP1N1PP1/R1BQR1K1 w - - 1 13",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 14",
    "r2q1rk1/pp1bbppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQ1RK1 b - - 5 9",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",
    "8/8/8/8/3k4/8/8/3QK3 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/5pk1/6p1/8/R7/6P1/5PK1/r7 w - - 0 40",
    "8/P6k/8/8/8/8/6Kp/8 w - - 0 1",
    "3r2k1/1P3ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "8/1P4k1/8/8/8/8/1p4K1/8 w - - 0 1",
    "8/4k3/3p1p2/2pP1P2/2P5/3BK3/8/6n1 w - - 0 50",
    "8/8/4k3/8/2r5/8/3QK3/8 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/pp3k2/2p5/3p1p2/3P1P2/2P3K1/PP6/8 w - - 0 35",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
};

}  // namespace

// RunBench(): every position searched to the same depth from a cleared table,
// so the node total is the same on every run of a build. The bench has its
// own table and search record; the keys are the process's constants.
bool ParseBenchDepth(const std::string& text, int& depth) {
  int64_t value;
  if (!ParseDecimal(text, value) || value < 1 || value > MaxIterations) return false;
  depth = static_cast<int>(value);
  return true;
}

int64_t RunBench(int depth, bool progress) {
  TranspositionTable table;
  InitHash(table, BenchHashMB);
  auto search = std::make_unique<Search>();
  search->Table = &table;
  search->SearchOutput = false;

  int64_t nodes = 0;
  // The time counts the positions' work alone, not the progress lines: where
  // standard error is slow (a console, or a null device under wine) their
  // writes took up to a twentieth of the figure.
  double searching = 0;
  int done = 0;
  for (const char* fen : BenchPositions) {
    const double start = ClockMs();
    table.ClearHash();
    SetFEN(search->Pos, fen);
    search->Pos.LastMove = Move{};
    search->ClearGoParams();
    search->GoParams.depth = static_cast<uint8_t>(depth > 0 && depth <= MaxIterations ? depth : BenchDepth);
    search->StopFlag = false;
    search->SearchThread();
    searching += ClockMs() - start;
    nodes += search->NodeCount;
    if (progress)
      std::fprintf(stderr, "bench: position %d of %d, %d nodes\n", ++done, static_cast<int>(std::size(BenchPositions)),
                   static_cast<int>(search->NodeCount));
  }
  const int64_t ms = static_cast<int64_t>(searching);

  const int64_t nps = ms > 0 ? nodes * 1000 / ms : nodes * 1000;
  WriteLine("Total time (ms) : " + std::to_string(ms));
  WriteLine("Nodes searched  : " + std::to_string(nodes));
  WriteLine("Nodes/second    : " + std::to_string(nps));
  // The last line in the form distributed testing frameworks read.
  WriteLine(std::to_string(nodes) + " nodes " + std::to_string(nps) + " nps");
  return nodes;
}

}  // inline namespace TARNWICK_NAMESPACE
