// BookMaker: readers of opening lines, PGN files (every game's main line) and
// opening catalogues (entries of a code, a quoted name and moves up to a '*').
// Both take any bytes: what is not understood ends up as a move text that does
// not resolve, and the line holding it is reported and skipped.
#include <cerrno>
#include <cstring>

#include "BookMaker.h"

namespace BookMaker {

namespace {

constexpr size_t BlockSize = 1 << 16;
constexpr size_t TokenLimit = 64;   // longer texts are no moves; only their start is kept
constexpr size_t TagValueLimit = 256;

constexpr const char* StartPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

void SkipLine(ByteSource& source) {
  for (int c = source.Get(); c >= 0 && c != '\n'; c = source.Get()) {
  }
}

// Reads the bytes up to the next space or delimiter; a text longer than
// TokenLimit keeps its start and is marked.
MoveToken ReadToken(ByteSource& source, const char* delimiters) {
  MoveToken token;
  token.LineNumber = source.Line();
  for (int c = source.Peek(); c >= 0 && !IsSpace(c) && (c == 0 || !std::strchr(delimiters, c)); c = source.Peek()) {
    source.Get();
    if (token.Text.size() < TokenLimit)
      token.Text += static_cast<char>(c);
    else
      token.TooLong = true;
  }
  return token;
}

enum class TokenKind { Move, Skip, Result };

// Takes a move number off the front of a move text and sorts out what is no move:
// move numbers, annotation glyphs standing alone, en-passant notes, results.
TokenKind Classify(MoveToken& token) {
  std::string& text = token.Text;
  if (token.TooLong) return TokenKind::Move;
  if (text == "1-0" || text == "0-1" || text == "1/2-1/2" || text == "*" || text == "\xC2\xBD-\xC2\xBD")
    return TokenKind::Result;
  if (text.empty()) return TokenKind::Skip;
  size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits == text.size()) return TokenKind::Skip;  // a move number without its dot
  if (digits > 0 && text[digits] == '.') {
    size_t end = digits;
    while (end < text.size() && text[end] == '.') ++end;
    text.erase(0, end);
    if (text.empty()) return TokenKind::Skip;
  }
  if (text == "e.p." || text == "ep") return TokenKind::Skip;
  if (text.find_first_not_of("!?") == std::string::npos) return TokenKind::Skip;
  return TokenKind::Move;
}

void AddMove(SourceLine& line, MoveToken&& token) {
  ++line.MoveCount;
  if (line.Moves.size() < static_cast<size_t>(BookLineMoves)) line.Moves.push_back(std::move(token));
}

// A tag pair after its '[': the name and the value, up to the ']' or the end of
// the line, whichever comes first.
void ReadTag(ByteSource& source, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  int c = source.Peek();
  while (c == ' ' || c == '\t') {
    source.Get();
    c = source.Peek();
  }
  while (c >= 0 && !IsSpace(c) && c != '"' && c != ']') {
    if (name.size() < TokenLimit) name += static_cast<char>(c);
    source.Get();
    c = source.Peek();
  }
  while (c == ' ' || c == '\t') {
    source.Get();
    c = source.Peek();
  }
  if (c == '"') {
    source.Get();
    for (c = source.Peek(); c >= 0 && c != '"' && c != '\n'; c = source.Peek()) {
      source.Get();
      if (c == '\\' && (source.Peek() == '"' || source.Peek() == '\\')) c = source.Get();
      if (value.size() < TagValueLimit) value += static_cast<char>(c);
    }
    if (c == '"') source.Get();
  }
  for (c = source.Peek(); c >= 0 && c != '\n'; c = source.Peek()) {
    source.Get();
    if (c == ']') break;
  }
}

// Whether a FEN text is the standard start (its move counters do not matter).
bool IsStartFen(const std::string& fen) {
  std::string fields;
  int count = 0;
  bool inSpace = true;
  for (char c : fen) {
    if (c == ' ') {
      inSpace = true;
      continue;
    }
    if (inSpace) {
      if (++count > 4) break;
      if (count > 1) fields += ' ';
      inSpace = false;
    }
    fields += c;
  }
  return fields == StartPlacement;
}

}  // namespace

// ---------------------------------------------------------------------------

// Files saved as UTF-8 by some editors begin with a byte-order mark: it is passed over.
ByteSource::ByteSource(std::FILE* file) : file_(file) {
  Fill();
  if (Buffered().substr(0, 3) == ByteOrderMark) position_ = 3;
}

ByteSource::ByteSource(std::string_view text) : buffer_(text) {
  if (Buffered().substr(0, 3) == ByteOrderMark) position_ = 3;
}

bool ByteSource::Fill() {
  if (!file_) return false;
  buffer_.resize(BlockSize);
  const size_t got = std::fread(buffer_.data(), 1, BlockSize, file_);
  buffer_.resize(got);
  position_ = 0;
  if (got == 0) {
    failed_ = std::ferror(file_) != 0;
    if (failed_) error_ = errno;
    file_ = nullptr;
    return false;
  }
  return true;
}

int ByteSource::Peek() {
  if (position_ == buffer_.size() && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

int ByteSource::Get() {
  const int c = Peek();
  if (c < 0) return c;
  ++position_;
  atLineStart_ = c == '\n';
  if (c == '\n') ++line_;
  return c;
}

// ---------------------------------------------------------------------------

InputFormat DetectFormat(std::string_view fileName, std::string_view head) {
  if (head.substr(0, 3) == ByteOrderMark) head.remove_prefix(3);
  if (fileName.size() >= 4) {
    std::string tail(fileName.substr(fileName.size() - 4));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tail == ".pgn") return InputFormat::Pgn;
    if (tail == ".eco") return InputFormat::Catalogue;
  }
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line[0] == '#') continue;
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i == line.size()) continue;
    if (line[i] == '[') return InputFormat::Pgn;
    while (i < line.size() && !IsSpace(line[i]) && line[i] != '"') ++i;
    while (i < line.size() && IsSpace(line[i])) ++i;
    return i < line.size() && line[i] == '"' ? InputFormat::Catalogue : InputFormat::Pgn;
  }
  return InputFormat::Pgn;
}

void ReadPgn(ByteSource& source, const LineHandler& take) {
  SourceLine game;
  bool started = false;
  int depth = 0;  // of the variation being skipped
  std::string name, value;

  const auto finish = [&] {
    if (started) take(game);
    game = SourceLine{};
    started = false;
    depth = 0;
  };
  const auto begin = [&](uint32_t line) {
    if (started) return;
    started = true;
    game.LineNumber = line;
  };

  for (;;) {
    const bool lineStart = source.AtLineStart();
    const int c = source.Peek();
    if (c < 0) break;
    if (IsSpace(c) || c == ']' || c == '}') {
      source.Get();
    } else if ((lineStart && c == '%') || c == ';') {
      SkipLine(source);
    } else if (c == '{') {
      for (int d = source.Get(); d >= 0 && d != '}'; d = source.Get()) {
      }
    } else if (c == '(') {
      source.Get();
      ++depth;
    } else if (c == ')') {
      source.Get();
      if (depth > 0) --depth;
    } else if (c == '[') {
      if (depth > 0) {
        source.Get();
        continue;
      }
      if (started && game.MoveCount > 0) finish();  // tags after moves: a new game without a result before it
      begin(source.Line());
      source.Get();
      ReadTag(source, name, value);
      if (name == "FEN" && !IsStartFen(value) && game.Problem.empty())
        game.Problem = "the game starts from a set-up position (FEN tag), not from the initial one";
    } else {
      if (c == '$') {  // a NAG, also one glued to the move before it
        source.Get();
        ReadToken(source, "{}()[];$");
        continue;
      }
      MoveToken token = ReadToken(source, "{}()[];$");
      if (depth > 0) continue;
      switch (Classify(token)) {
        case TokenKind::Result: finish(); break;
        case TokenKind::Skip: break;
        case TokenKind::Move:
          begin(token.LineNumber);
          AddMove(game, std::move(token));
          break;
      }
    }
  }
  finish();
}

void ReadCatalogue(ByteSource& source, const LineHandler& take) {
  enum class State { Code, Name, Moves } state = State::Code;
  SourceLine entry;

  for (;;) {
    const bool lineStart = source.AtLineStart();
    const int c = source.Peek();
    if (c < 0) break;
    if (lineStart && c == '#') {
      SkipLine(source);
    } else if (IsSpace(c)) {
      source.Get();
    } else if (c == '"') {
      const uint32_t line = source.Line();
      source.Get();
      int d = source.Get();
      while (d >= 0 && d != '"' && d != '\n') d = source.Get();
      if (state == State::Moves) {
        // The entry before was not closed: its last text was this entry's code.
        uint32_t codeLine = line;
        if (entry.MoveCount > 0) {
          if (entry.MoveCount == entry.Moves.size()) {
            codeLine = entry.Moves.back().LineNumber;
            entry.Moves.pop_back();
          }
          --entry.MoveCount;
        }
        entry.Problem = "the entry is not closed by '*' before the next one";
        take(entry);
        entry = SourceLine{};
        entry.LineNumber = codeLine;
      } else if (state == State::Code) {
        entry = SourceLine{};
        entry.LineNumber = line;
      }
      if (d != '"') entry.Problem = "the entry's name is not closed on its line";
      state = State::Moves;
    } else if (c == '*') {
      source.Get();
      if (state == State::Name) entry.Problem = "the entry has no quoted name";
      if (state != State::Code) take(entry);
      entry = SourceLine{};
      state = State::Code;
    } else {
      MoveToken token = ReadToken(source, "\"*");
      if (state == State::Code) {
        entry = SourceLine{};
        entry.LineNumber = token.LineNumber;
        state = State::Name;
        continue;
      }
      if (state == State::Name) {
        entry.Problem = "the entry has no quoted name";
        state = State::Moves;
      }
      if (Classify(token) != TokenKind::Skip) AddMove(entry, std::move(token));
    }
  }
  if (state != State::Code) {
    entry.Problem = "the file ends inside the entry, before its '*'";
    take(entry);
  }
}

bool ReadLinesFromFile(const std::string& path, const LineHandler& take, std::string& error) {
  const bool standardInput = path == "-";
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  ByteSource source(file);
  if (DetectFormat(standardInput ? "" : path, source.Buffered()) == InputFormat::Catalogue)
    ReadCatalogue(source, take);
  else
    ReadPgn(source, take);
  if (!standardInput) std::fclose(file);
  if (source.Failed()) {
    error = "cannot read " + path + ": " + std::strerror(source.Error());
    return false;
  }
  return true;
}

}  // namespace BookMaker
