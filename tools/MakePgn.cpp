// tarnwick-make-pgn: writes big PGN files of generated games, every move legal
// and in standard algebraic notation, to measure tarnwick-book on databases of
// millions of games (bench/book-memory.sh).
//
// A game starts with a line of an opening catalogue, drawn so that a few
// openings are played far more often than the rest as in real databases (or,
// without a catalogue, with a few random moves), and goes on with random legal
// moves until mate, stalemate or its drawn length. With --pool K the file
// repeats K such games, again with a few far more frequent than the rest, so
// that the number of distinct lines stays K however many games are written.
//
// Exit status: 0 done, 1 a file could not be read or written, 2 bad arguments.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BookMaker.h"
#include "Main.h"
#include "Moves/Moves.h"

using namespace BookMaker;

namespace {

const char* const Help =
    "tarnwick-make-pgn [--games N] [--pool K] [--seed S] [--openings FILE.eco] OUT\n"
    "\n"
    "Writes N generated games (default 1000000) to OUT ('-': standard output).\n"
    "  --pool K        repeat K distinct games (0, the default: every game is new)\n"
    "  --seed S        seed of the random choices (default 1); same seed, same file\n"
    "  --openings F    start the games with the lines of the catalogue F\n";

constexpr int MinPlies = 40;   // lengths of the games, openings included
constexpr int MaxPlies = 140;
constexpr int RandomOpeningPlies = 6;  // without a catalogue
constexpr int LineWidth = 79;

// SplitMix64: fast, and the same sequence everywhere for a seed.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t state_;
};

// Draws ranks 0..n-1 with weights 1/(rank+1): the first few far more often.
class Zipf {
 public:
  explicit Zipf(size_t n) : cumulative_(n) {
    double sum = 0;
    for (size_t r = 0; r < n; ++r) cumulative_[r] = sum += 1.0 / static_cast<double>(r + 1);
  }
  size_t Draw(Random& random) const {
    const double x = random.Unit() * cumulative_.back();
    return std::min(cumulative_.size() - 1,
                    static_cast<size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) -
                                        cumulative_.begin()));
  }

 private:
  std::vector<double> cumulative_;
};

bool IsCaptureKind(uint8_t kind) { return kind == Capture || kind == EnPassant || kind == PromotionCapture; }

char FileLetter(int square) { return static_cast<char>('a' + FileOf(square) - 1); }
char RankDigit(int square) { return static_cast<char>('0' + RankOf(square)); }

// The move in standard algebraic notation, before it is played in pos; legal
// holds the legal moves of pos.
std::string San(const Position& pos, const Move& move, const MoveList& legal) {
  if (move.Kind == CastleShort) return "O-O";
  if (move.Kind == CastleLong) return "O-O-O";
  const int piece = TypeOf(pos.Board[move.From]);
  std::string text;
  if (piece == Pawn) {
    if (IsCaptureKind(move.Kind)) text += FileLetter(move.From);
  } else {
    text += PieceLetter(piece, White);
    bool rival = false, sameFile = false, sameRank = false;
    for (int i = 0; i < legal.Count; ++i) {
      const Move& other = legal.Moves[i];
      if (other.To != move.To || other.From == move.From || TypeOf(pos.Board[other.From]) != piece) continue;
      if (other.Kind == CastleShort || other.Kind == CastleLong) continue;
      rival = true;
      sameFile |= FileOf(other.From) == FileOf(move.From);
      sameRank |= RankOf(other.From) == RankOf(move.From);
    }
    if (rival && (!sameFile || sameRank)) text += FileLetter(move.From);
    if (rival && sameFile) text += RankDigit(move.From);
  }
  if (IsCaptureKind(move.Kind)) text += 'x';
  text += FileLetter(move.To);
  text += RankDigit(move.To);
  if (IsPromotionKind(move.Kind)) {
    text += '=';
    text += PieceLetter(move.Piece, White);
  }
  return text;
}

struct Game {
  std::vector<std::string> Moves;
  const char* Result = "*";
};

// Plays move on pos, written as San(move) with its check or mate mark, onto
// game; the legal moves of the position after it go to legal.
void Play(Game& game, Position& pos, const Move& move, MoveList& legal) {
  std::string text = San(pos, move, legal);
  Move check{};
  if (ResolveSan(pos, text, check) != SanStatus::Ok || !SameSquares(check, move) || check.Kind != move.Kind ||
      (move.Kind >= Promotion && check.Piece != move.Piece)) {
    std::fprintf(stderr, "tarnwick-make-pgn: wrote %s for %s%s, which does not read back\n", text.c_str(),
                 SquareText(move.From).c_str(), SquareText(move.To).c_str());
    std::exit(1);
  }
  PlayMove(pos, move);
  ListLegalMoves(pos, pos.Side, legal);
  if (IsAttacked(pos, pos.Side, OwnKing)) text += legal.Count == 0 ? '#' : '+';
  game.Moves.push_back(std::move(text));
}

// One game: the opening's moves (squares, as resolved), then random legal moves.
Game MakeGame(const ResolvedLine* opening, Random& random) {
  Game game;
  Position pos{};
  SetFEN(pos, StartFEN);
  MoveList legal;
  ListLegalMoves(pos, pos.Side, legal);
  const int plies = MinPlies + static_cast<int>(random.Below(MaxPlies - MinPlies + 1));
  if (opening) {
    for (int k = 0; k < opening->Length && legal.Count > 0; ++k) {
      Move move{};
      if (!FindLegalMove(pos, pos.Side, opening->Squares[k][0], opening->Squares[k][1], 0, move)) break;
      Play(game, pos, move, legal);
    }
  }
  while (static_cast<int>(game.Moves.size()) < plies && legal.Count > 0) {
    const Move move = legal.Moves[random.Below(legal.Count)];
    Play(game, pos, move, legal);
  }
  static const char* const Results[] = {"1-0", "0-1", "1/2-1/2"};
  if (legal.Count == 0)
    game.Result = IsAttacked(pos, pos.Side, OwnKing) ? (pos.Side == White ? "0-1" : "1-0") : "1/2-1/2";
  else
    game.Result = Results[random.Below(3)];
  return game;
}

// The game as PGN: the seven tags, then the moves wrapped before LineWidth.
void Write(std::string& out, const Game& game, long round) {
  out += "[Event \"Generated\"]\n[Site \"?\"]\n[Date \"2024.01.01\"]\n[Round \"";
  out += std::to_string(round);
  out += "\"]\n[White \"White\"]\n[Black \"Black\"]\n[Result \"";
  out += game.Result;
  out += "\"]\n\n";
  size_t column = 0;
  const auto word = [&](const std::string& text) {
    if (column > 0 && column + 1 + text.size() > LineWidth) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += text;
    column += text.size();
  };
  for (size_t k = 0; k < game.Moves.size(); ++k)
    word(k % 2 == 0 ? std::to_string(k / 2 + 1) + "." + game.Moves[k] : game.Moves[k]);
  word(game.Result);
  out += "\n\n";
}

bool ParseCount(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && value >= 0;
}

int Run(int argc, char** argv) {
  long games = 1000000, pool = 0, seed = 1;
  std::string openingsFile, outFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long* number = arg == "--games" ? &games : arg == "--pool" ? &pool : arg == "--seed" ? &seed : nullptr;
    if (arg == "--help" || arg == "-h") {
      std::fputs(Help, stdout);
      return 0;
    }
    if ((number || arg == "--openings") && i + 1 == argc) {
      std::fprintf(stderr, "tarnwick-make-pgn: %s needs a value\n\n%s", arg.c_str(), Help);
      return 2;
    }
    if (number) {
      if (!ParseCount(argv[++i], *number)) {
        std::fprintf(stderr, "tarnwick-make-pgn: %s takes a number, not '%s'\n", arg.c_str(), argv[i]);
        return 2;
      }
    } else if (arg == "--openings") {
      openingsFile = argv[++i];
    } else if (outFile.empty() && (arg == "-" || arg[0] != '-')) {
      outFile = arg;
    } else {
      std::fprintf(stderr, "tarnwick-make-pgn: unexpected '%s'\n\n%s", arg.c_str(), Help);
      return 2;
    }
  }
  if (outFile.empty()) {
    std::fprintf(stderr, "tarnwick-make-pgn: no output file\n\n%s", Help);
    return 2;
  }

  Random random(static_cast<uint64_t>(seed));
  std::vector<ResolvedLine> openings;
  if (!openingsFile.empty()) {
    std::string error;
    const bool read = ReadLinesFromFile(openingsFile, [&](const SourceLine& line) {
      ResolvedLine resolved;
      LineFault fault;
      if (ResolveLine(line, resolved, fault) && resolved.Length > 0) openings.push_back(resolved);
    }, error);
    if (!read || openings.empty()) {
      std::fprintf(stderr, "tarnwick-make-pgn: %s\n", read ? "the catalogue has no lines" : error.c_str());
      return 1;
    }
    // Which openings are the popular ones is itself drawn.
    for (size_t i = openings.size(); i > 1; --i) std::swap(openings[i - 1], openings[random.Below(static_cast<uint32_t>(i))]);
  } else {
    // A few random moves stand in for the opening.
    openings.resize(4096);
    Position pos{};
    for (ResolvedLine& line : openings) {
      SetFEN(pos, StartFEN);
      MoveList legal;
      for (ListLegalMoves(pos, pos.Side, legal); line.Length < RandomOpeningPlies && legal.Count > 0; ListLegalMoves(pos, pos.Side, legal)) {
        const Move& move = legal.Moves[random.Below(legal.Count)];
        line.Squares[line.Length][0] = move.From;
        line.Squares[line.Length][1] = move.To;
        ++line.Length;
        PlayMove(pos, move);
      }
    }
  }
  const Zipf openingRank(openings.size());
  const auto fresh = [&] { return MakeGame(&openings[openingRank.Draw(random)], random); };

  std::vector<Game> repeated;
  for (long i = 0; i < pool; ++i) repeated.push_back(fresh());
  const Zipf poolRank(repeated.empty() ? 1 : repeated.size());

  std::FILE* file = outFile == "-" ? stdout : std::fopen(outFile.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "tarnwick-make-pgn: cannot write %s: %s\n", outFile.c_str(), std::strerror(errno));
    return 1;
  }
  std::string block;
  bool failed = false;
  for (long round = 1; round <= games && !failed; ++round) {
    if (repeated.empty())
      Write(block, fresh(), round);
    else
      Write(block, repeated[poolRank.Draw(random)], round);
    if (block.size() >= (1 << 20) || round == games) {
      failed = std::fwrite(block.data(), 1, block.size(), file) != block.size();
      block.clear();
    }
  }
  if (file != stdout ? std::fclose(file) != 0 : std::fflush(file) != 0) failed = true;
  if (failed) {
    std::fprintf(stderr, "tarnwick-make-pgn: cannot write %s\n", outFile.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
