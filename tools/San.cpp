// BookMaker: moves in algebraic and UCI notation, resolved against the legal
// moves of a position.
#include <cstring>

#include "BookMaker.h"
#include "Main.h"
#include "Moves/Moves.h"

namespace BookMaker {

namespace {

// In SAN only a capital names a piece: a small b is a file.
int PieceOfLetter(char letter) { return letter >= 'A' && letter <= 'Z' ? PieceTypeOfLetter(letter) : NoPiece; }

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRank(char c) { return c >= '1' && c <= '8'; }

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What a SAN text asks for; 0 in a field means "not said".
struct SanRequest {
  int Castle = 0;  // CastleShort or CastleLong
  int Piece = Pawn;
  int FromFile = 0;
  int FromRank = 0;
  int To = 0;
  int Promotion = 0;
};

// Eats the text from both ends: marks, piece letter, promotion and target square go first, and
// what is left must be the origin and a sign. "Nbxd7+" loses '+', then 'N', then "d7", then 'b' as
// the from-file, then 'x', and ends empty, which means success. No position is consulted here;
// that is left to Fits.
bool ParseSan(std::string_view text, SanRequest& request) {
  // Marks after the move: check, mate, annotations, an en-passant note.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    // strchr also finds the terminating zero of its string, so without the '\0' test a zero byte
    // at the end would be trimmed as if it were a mark.
    while (!text.empty() && text.back() != '\0' && std::strchr("+#!?", text.back()) != nullptr) {
      text.remove_suffix(1);
      trimmed = true;
    }
    for (std::string_view note : {"e.p.", "ep"}) {
      // A rank digit must stand before the note and at least two characters must remain, enough
      // for a target square: "exd6ep" becomes "exd6".
      if (text.size() > note.size() + 1 && EndsWith(text, note) && IsRank(text[text.size() - note.size() - 1])) {
        text.remove_suffix(note.size());
        trimmed = true;
      }
    }
  }
  // A text of marks alone, such as "!?", ends here; front() below needs a character.
  if (text.empty()) return false;

  if (text == "O-O" || text == "0-0" || text == "o-o") {
    request.Castle = CastleShort;
    return true;
  }
  if (text == "O-O-O" || text == "0-0-0" || text == "o-o-o") {
    request.Castle = CastleLong;
    return true;
  }

  if (const int piece = PieceOfLetter(text.front())) {
    request.Piece = piece;
    text.remove_prefix(1);
  }

  // Promotion: e8=Q, e8Q, e8(Q), e8/Q, and a lower-case letter after the rank.
  if (text.size() >= 4 && text.back() == ')' && text[text.size() - 3] == '(') {
    request.Promotion = PromotionOfLetter(text[text.size() - 2]);
    if (!request.Promotion) return false;
    text.remove_suffix(3);
  } else if (text.size() >= 3 && PromotionOfLetter(text.back()) &&
             (IsRank(text[text.size() - 2]) || text[text.size() - 2] == '=' || text[text.size() - 2] == '/')) {
    request.Promotion = PromotionOfLetter(text.back());
    text.remove_suffix(1);
    // "e8=Q" has lost its 'Q' by now and loses '=' here, leaving "e8". The size test above
    // guarantees that back() still has a character to read.
    if (text.back() == '=' || text.back() == '/') text.remove_suffix(1);
  }
  if (request.Promotion && request.Piece != Pawn) return false;

  if (text.size() < 2 || !IsFile(text[text.size() - 2]) || !IsRank(text.back())) return false;
  // SquareAt takes the rank first, then the file, both counted from 1: "e4" gives SquareAt(4, 5).
  request.To = SquareAt(text.back() - '0', text[text.size() - 2] - 'a' + 1);
  text.remove_suffix(2);

  // What stands between the piece letter and the target: from-file, from-rank, a capture or move sign.
  if (!text.empty() && IsFile(text.front())) {
    request.FromFile = text.front() - 'a' + 1;
    text.remove_prefix(1);
  }
  if (!text.empty() && IsRank(text.front())) {
    request.FromRank = text.front() - '0';
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == 'x' || text.front() == ':' || text.front() == '-')) text.remove_prefix(1);
  // Whatever is still unread makes the whole text no move, so a second sign as in "Nbxxd7" is
  // refused.
  if (!text.empty()) return false;

  // A pawn move without a file is a push along the target's file.
  if (request.Piece == Pawn && request.FromFile == 0) request.FromFile = FileOf(request.To);
  return true;
}

bool Fits(const Position& pos, const SanRequest& request, const Move& move) {
  if (request.Castle) return move.Kind == request.Castle;
  if (move.Kind == CastleShort || move.Kind == CastleLong) return false;
  if (move.To != request.To || TypeOf(pos.Board[move.From]) != request.Piece) return false;
  if (request.FromFile && FileOf(move.From) != request.FromFile) return false;
  if (request.FromRank && RankOf(move.From) != request.FromRank) return false;
  if (request.Promotion) return IsPromotionKind(move.Kind) && move.Piece == request.Promotion;
  return true;  // a promotion without its piece fits all four, and so stays ambiguous
}

}  // namespace

const char* DescribeSan(SanStatus status) {
  switch (status) {
    case SanStatus::Ok: return "a legal move";
    case SanStatus::NotAMove: return "not a move in algebraic notation";
    case SanStatus::Illegal: return "not a legal move here";
    case SanStatus::Ambiguous: return "ambiguous here";
  }
  return "?";
}

SanStatus ResolveSan(Position& pos, std::string_view text, Move& move) {
  SanRequest request;
  if (!ParseSan(text, request)) return SanStatus::NotAMove;
  int found = 0;
  const auto fits = [&pos, &request](const Move& m) { return Fits(pos, request, m); };
  VisitLegalMoves(pos, pos.Side, fits, [&](const Move& m) {
    if (++found > 1) return false;
    move = m;
    return true;
  });
  return found > 1 ? SanStatus::Ambiguous : found == 1 ? SanStatus::Ok : SanStatus::Illegal;
}

bool ResolveUci(Position& pos, std::string_view text, Move& move) {
  if (text.size() != 4 && text.size() != 5) return false;
  if (!IsFile(text[0]) || !IsRank(text[1]) || !IsFile(text[2]) || !IsRank(text[3])) return false;
  const int from = SquareAt(text[1] - '0', text[0] - 'a' + 1);
  const int to = SquareAt(text[3] - '0', text[2] - 'a' + 1);
  int promotion = 0;
  if (text.size() == 5 && !(promotion = PromotionOfLetter(text[4]))) return false;
  // The first fit: the queen when no promotion letter was given.
  return FindLegalMove(pos, pos.Side, from, to, promotion, move);
}

void PlayMove(Position& pos, const Move& move) { MakeMove(pos, move); }

// The range test keeps the index inside the 64 squares, which are numbered from 1.
std::string SquareText(int square) { return square >= 1 && square <= 64 ? SquareNames[square] : "??"; }

// The limit counts bytes of text, not characters of output, where an escaped byte takes four. With
// limit 2, "abc" gives "ab...", while "ab" stays whole.
std::string Printable(std::string_view text, size_t limit) {
  static const char Hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == limit) {
      out += "...";
      break;
    }
    // Unsigned, so that bytes from 128 up do not turn negative and index Hex out of range; 0xBD
    // gives "\xbd".
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too, so one in the text cannot be mistaken for the start of an
    // escape.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

}  // namespace BookMaker
