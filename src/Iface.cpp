// Iface: the engine record's start-up and HandleCommand with its branches: the
// UCI commands, "TEST" and the debug commands (perft, d, eval, book, bench).
#include "Iface.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "Eval.h"
#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

void WriteHandshake() {
  WriteLine("id name Tarnwick v 2.17b");
  WriteLine("id author Oldrecht");
  WriteLine("option name Hash type spin default 1 min 1 max 512");
  WriteLine("option name OwnBook type check default true");
  WriteLine("option name Ponder type check default true");
  WriteLine("option name Clear Hash type button");
  WriteLine("uciok");
}

// The square of a two-character name, 0 when it is not on the board.
int SquareOfText(char file, char rank) {
  if (file < 'A' || file > 'H' || rank < '1' || rank > '8') return 0;
  return (rank - '1') * 8 + 1 + (file - 'A');
}

// The legal move of the side to move that a move text names; false when the
// text names none here. A move that leaves the own king attacked is refused
// too: played, it would let the next move take the king and leave a position
// without one.
bool LegalMoveOfText(Position& pos, const std::string& token, Move& move) {
  const std::string text = UpperCase(token);
  if (text.size() < 4) return false;
  const int from = SquareOfText(text[0], text[1]);
  const int to = SquareOfText(text[2], text[3]);
  if (from == 0 || to == 0) return false;
  // Any other fifth letter asks for nothing: the first fit, the queen.
  const int promotion = text.size() == 5 ? PromotionOfLetter(text[4]) : NoPiece;
  return FindLegalMove(pos, pos.Side, from, to, promotion, move);
}

// Plays one move text of a position command; false when it names no legal move here.
bool PlayMoveText(Position& pos, const std::string& token) {
  Move move;
  if (!LegalMoveOfText(pos, token, move)) return false;
  MakeMove(pos, move);
  // MakeMove restarted RuleClock exactly at a pawn move or a capture.
  if (pos.RuleClock == 0) {
    pos.ReversibleCount = 0;
    pos.HalfmoveClock = 0;
  } else if (pos.HalfmoveClock < UINT16_MAX) {
    ++pos.HalfmoveClock;
  }
  // Past the rule's limit every count means the same, and the search counts
  // on from here.
  pos.RuleClock = static_cast<uint8_t>(std::min<int>(pos.HalfmoveClock, FiftyMoveLimit));
  if (pos.Side == White && pos.MoveNumber < UINT16_MAX) ++pos.MoveNumber;  // black has moved
  pos.GameKeys[pos.ReversibleCount++] = pos.CurrentKey;  // one byte: wraps to 0 after 256 reversible moves
  if (pos.GameMoveCount < MaxGameMoves) pos.GameMoves[pos.GameMoveCount++] = move;  // longer games play unrecorded
  return true;
}

// Sets up the root position from a FEN text (false, and nothing changed, when
// it is refused); the next search asks the book again when the game begins at
// the start position and the book is on.
bool SetRoot(Position& pos, OpeningBook& book, const std::string& fen, std::string* why = nullptr) {
  if (!SetFEN(pos, fen, why)) return false;
  book.UseBook = book.BookEnabled && pos.GameFromStart;
  return true;
}

// "position startpos|fen <fen> [moves <move>...]".
void PositionCommand(Position& pos, OpeningBook& book, std::string line) {
  const std::string sub = UpperCase(NextToken(line));
  bool movesTaken = false;
  if (sub == "FEN") {
    // Up to six fields, or fewer when "moves" comes first (four-field FENs).
    std::string fen;
    for (int field = 0; field < 6 && !line.empty(); ++field) {
      std::string token = NextToken(line);
      if (UpperCase(token) == "MOVES") {
        movesTaken = true;
        break;
      }
      fen += (field ? " " : "") + token;
    }
    std::string why;
    if (!SetRoot(pos, book, fen, &why)) {
      WriteLine("info string FEN refused (" + why + "): " + fen);
      return;
    }
  }
  if (sub == "STARTPOS") SetRoot(pos, book, StartFEN);
  if (!movesTaken && !line.empty()) NextToken(line);  // "moves"
  while (!line.empty()) {
    const std::string token = NextToken(line);
    if (!PlayMoveText(pos, token)) {
      WriteLine("info string move refused: '" + token + "'");
      return;
    }
  }
}

// Reads the number after a go keyword; the field is left alone when it is
// missing or not a decimal integer. Numbers beyond 32 bits are taken as the
// nearest bound rather than dropped: a huge clock must still be a clock.
bool GoValue(std::string& line, int32_t& value) {
  if (line.empty()) return false;
  int64_t number;
  if (!ParseDecimal(NextToken(line), number)) return false;
  value = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
  return true;
}

void SetGoValue(std::string& line, int32_t& field) { GoValue(line, field); }

void SetGoValue(std::string& line, uint8_t& field) {
  int32_t value;
  if (GoValue(line, value)) field = static_cast<uint8_t>(value);  // low eight bits
}

bool IsGoKeyword(const std::string& word);

// The moves after "searchmoves", up to the next keyword (GUIs may put other
// limits after them). Words naming no legal move here are passed over; if
// none is legal, every move stays allowed.
void ReadSearchMoves(Position& pos, std::string& line, Search& search) {
  MoveList& searchMoves = search.RootMoves;
  while (!line.empty()) {
    std::string rest = line;
    const std::string token = NextToken(rest);
    if (IsGoKeyword(LowerCase(token))) return;
    line = rest;
    Move move;
    if (!LegalMoveOfText(pos, token, move)) continue;
    const bool listed = searchMoves.Count != 0 && search.AllowedAtRoot(move);
    if (!listed && searchMoves.Count < MaxMoves) searchMoves.Moves[searchMoves.Count++] = move;
  }
}

// The keywords of "go", each with what it reads into the search record; the
// one list that both the reading and the end of "searchmoves" go by.
struct GoKeyword {
  const char* Word;
  void (*Read)(Position& pos, std::string& line, Search& search);
};
constexpr GoKeyword GoKeywords[] = {
    {"depth", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.depth); }},
    {"movetime", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.movetime); }},
    {"wtime", [](Position&, std::string& line, Search& s) { s.GoParams.clock |= GoValue(line, s.GoParams.wtime); }},
    {"btime", [](Position&, std::string& line, Search& s) { s.GoParams.clock |= GoValue(line, s.GoParams.btime); }},
    {"winc", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.winc); }},
    {"binc", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.binc); }},
    {"movestogo", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.movestogo); }},
    {"mate", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.mate); }},
    {"woforce", [](Position&, std::string&, Search& s) { s.WoForce = true; }},
    {"infinite", [](Position&, std::string&, Search& s) { s.GoParams.infinite = true; }},
    {"nodes", [](Position&, std::string& line, Search& s) { SetGoValue(line, s.GoParams.nodes); }},
    {"ponder", [](Position&, std::string&, Search& s) { s.GoParams.ponder = true; }},
    {"searchmoves", ReadSearchMoves},
};

bool IsGoKeyword(const std::string& word) {
  return std::any_of(std::begin(GoKeywords), std::end(GoKeywords), [&](const GoKeyword& k) { return word == k.Word; });
}

// "go"'s limits, read into the search record (no search runs).
void ReadGoLimits(Position& pos, std::string line, Search& search) {
  search.ClearGoParams();
  search.RootMoves.Count = 0;
  while (!line.empty()) {
    const std::string token = LowerCase(NextToken(line));
    for (const GoKeyword& keyword : GoKeywords)
      if (token == keyword.Word) keyword.Read(pos, line, search);
  }
}

// "perft N": leaf counts per legal root move, in generation order.
void PerftCommand(Position& pos, std::string line) {
  int64_t depth;
  if (!ParseDecimal(NextToken(line), depth) || depth < 1) return;
  const int side = pos.Side;
  uint64_t total = 0;
  VisitLegalMoves(pos, side, [&](const Move& move) {
    const uint64_t nodes = depth == 1 ? 1 : Perft(pos, static_cast<int>(std::min<int64_t>(depth, 64)) - 1, 1 - side);
    total += nodes;
    WriteLine(MoveText(move, true) + ": " + std::to_string(nodes));
    return true;
  });
  WriteLine("");
  WriteLine("Nodes searched: " + std::to_string(total));
}

// "d": the board, its FEN and its key.
void DisplayCommand(const Position& pos) {
  for (int rank = 8; rank >= 1; --rank) {
    std::string row;
    for (int file = 1; file <= 8; ++file) {
      const uint8_t code = pos.Board[SquareAt(rank, file)];
      row += TypeOf(code) == NoPiece ? '.' : PieceLetter(TypeOf(code), IsBlackCode(code) ? Black : White);
    }
    WriteLine(row);
  }
  WriteLine("Fen: " + PositionFEN(pos));
  char key[32];
  std::snprintf(key, sizeof key, "%016" PRIX64, pos.CurrentKey);
  WriteLine(std::string("Key: ") + key);
}

}  // namespace

// Engine(): the engine's start-up, and that of a test's engine. The order
// matters: the keys come from the generator just seeded.
Engine::Engine(const EngineStart& start) : Searcher(std::make_unique<Search>()) {
  if (start.Seed)
    SeedRandom(*start.Seed);
  else
    SeedRandomFromClock();
  TableReady = InitHash(Table, start.HashMB);
  Book.BookEnabled = start.Book == BookAtStart::Load && LoadBook(Book);
  SetRoot(Root, Book, StartFEN);
  Searcher->Table = &Table;
  Searcher->Book = &Book;
}

Engine::~Engine() { Searcher->StopSearch(); }

// "setoption name <name> value <value>".
void Engine::SetOptionCommand(std::string line) {
  NextToken(line);  // "name"
  const std::string name = UpperCase(NextToken(line));
  if (name == "HASH") {
    NextToken(line);  // "value"
    int64_t value;
    if (line.empty() || !ParseDecimal(NextToken(line), value)) return;
    PendingHashMB = static_cast<uint16_t>(std::clamp<int64_t>(value, MinHashMB, MaxHashMB));
    PendingClearHash = false;  // the new table is cleared anyway
  }
  if (name == "OWNBOOK") {
    NextToken(line);
    const std::string value = UpperCase(NextToken(line));
    if (value == "TRUE") Book.BookEnabled = LoadBook(Book);
    if (value == "FALSE") Book.BookEnabled = false;
  }
  if (name == "PONDER") {
    NextToken(line);
    const std::string value = UpperCase(NextToken(line));
    if (value == "TRUE") PonderOption = true;
    if (value == "FALSE") PonderOption = false;
  }
  if (name == "CLEAR" && UpperCase(line) == "HASH") PendingClearHash = true;
  ApplyTableOptions();
}

// ApplyTableOptions(): the table the search reads is left alone while it runs.
void Engine::ApplyTableOptions() {
  if (PendingHashMB == 0 && !PendingClearHash) return;
  if (Searcher->Running) return;
  Searcher->WaitForSearch();  // the thread has ended, or is about to
  if (PendingHashMB != 0) {
    const uint16_t previous = Table.SizeMB();
    if (!InitHash(Table, PendingHashMB))  // the old table stays
      WriteLine("info string not enough memory for the hash table; keeping " + std::to_string(previous) + " MB");
  }
  if (PendingClearHash) Table.ClearHash();
  PendingHashMB = 0;
  PendingClearHash = false;
}

void Engine::FinishSearch() {
  if (Searcher->Unlimited())
    Searcher->StopSearch();
  else
    Searcher->WaitForSearch();
}

// "go" with its limits; starts the search thread.
void Engine::GoCommand(std::string line) {
  ReadGoLimits(Root, std::move(line), *Searcher);
  Searcher->GoParams.ponderOption = PonderOption;
  Searcher->StartSearch(Root);
}

// "bench [depth]", with its own table and search: the engine's are left as they were.
void Engine::BenchCommand(std::string line) {
  const std::string word = NextToken(line);
  int depth = 0;
  if (!word.empty() && !ParseBenchDepth(word, depth)) {
    WriteLine("info string bench depth must be a number from 1 to " + std::to_string(MaxIterations) + ": '" + word +
              "'");
    return;
  }
#ifdef __EMSCRIPTEN__
  constexpr bool progress = false;  // a page has no terminal to show it on
#else
  constexpr bool progress = true;
#endif
  RunBench(depth, progress);
}

// HandleCommand(): one input line. Commands that change or read what a search
// uses first stop a running search and wait for its "bestmove".
bool Engine::HandleCommand(std::string line) {
  Search& search = *Searcher;
  bool result = true;
  const std::string command = UpperCase(NextToken(line));

  if (command == "QUIT") {
    search.StopSearch();
    result = false;
  }
  if (command == "UCI") {
    UciMode = true;
    WriteHandshake();
  }
  if (command == "ISREADY" && UciMode) WriteLine("readyok");
  // The search plays on its own copy of the root: a new position, a new game
  // and the options are for the next search and leave this one alone.
  if (command == "UCINEWGAME" && UciMode) SetRoot(Root, Book, StartFEN);
  if (command == "POSITION" && UciMode) PositionCommand(Root, Book, line);
  if (command == "GO" && UciMode) {
    FinishSearch();
    ApplyTableOptions();
    GoCommand(line);
  }
  if (command == "PONDERHIT" && UciMode) search.PonderHit();
  if (command == "SETOPTION" && UciMode) SetOptionCommand(line);
  if (command == "STOP" && UciMode) search.StopSearch();
  if (command == "TEST") {
    search.StopSearch();
    WriteLine(RunGeneratorTest(Root));
  }

  // Debug commands, obeyed with or without "uci".
  if (command == "PERFT") {
    search.StopSearch();
    PerftCommand(Root, line);
  }
  if (command == "D") {
    search.StopSearch();
    DisplayCommand(Root);
  }
  if (command == "EVAL") {
    search.StopSearch();
    // The stopped search's cache (it changes no score), not 96 KB on this thread's stack.
    WriteLine("Evaluation: " + std::to_string(Evaluate(Root, White, search.PawnCache)));
  }
  // The search plays on a copy of the root: the book is looked at while it runs.
  if (command == "BOOK") ListBookMoves(Root, Book);
  if (command == "BENCH") {
    search.StopSearch();
    BenchCommand(line);
  }
  ApplyTableOptions();  // when a search they waited for has ended
  return result;
}

}  // inline namespace TARNWICK_NAMESPACE
