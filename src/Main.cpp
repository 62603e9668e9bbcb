// Main: FEN setup and book loading.
#include "Main.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Hash.h"
#include "Moves/Moves.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

// A position under construction, committed only when the text is sound.
struct FenPosition {
  uint8_t Board[65] = {};
  PieceSlot PieceLists[2][17] = {};
  uint8_t Side = 0;
  int Kings[2] = {};
};

// The first empty slot of the piece's own range, else of the pawn slots; 0 when none.
int FreeSlot(const PieceSlot* slots, int type) {
  static constexpr int First[7] = {0, KingSlot, QueenSlot, FirstRookSlot, FirstBishopSlot, FirstKnightSlot,
                                   FirstPawnSlot};
  static constexpr int Last[7] = {0, KingSlot, QueenSlot, LastRookSlot, LastBishopSlot, LastKnightSlot, SlotCount};
  if (type == King) return KingSlot;  // a second king would replace the first
  for (int slot = First[type]; slot <= Last[type]; ++slot)
    if (slots[slot].Type == 0) return slot;
  for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot)
    if (slots[slot].Type == 0) return slot;
  return 0;
}

bool Refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Places the pieces of one rank text; false when it runs past the eighth square
// or puts a pawn on the first or last rank.
bool PlaceRank(FenPosition& pos, int rank, const std::string& text, std::string* why) {
  int file = 0;
  for (char c : text) {
    if (c >= '1' && c <= '9') {
      file += c - '0';
    } else if (int type = PieceTypeOfLetter(c)) {
      if (file >= 8) return Refuse(why, "a rank describes more than eight squares");
      const int colour = c >= 'a' ? Black : White;
      if (type == Pawn && (rank == 1 || rank == 8)) return Refuse(why, "a pawn stands on the first or last rank");
      uint8_t code = static_cast<uint8_t>(type + colour * BlackFlag);
      if (type == Pawn && rank == (colour == White ? 2 : 7)) code |= UnmovedFlag;
      const int square = SquareAt(rank, file + 1);
      pos.Board[square] = code;
      if (type == King) ++pos.Kings[colour];
      if (int slot = FreeSlot(pos.PieceLists[colour], type)) {
        pos.PieceLists[colour][slot].Type = static_cast<uint8_t>(type);
        pos.PieceLists[colour][slot].Square = static_cast<uint8_t>(square);
      }
      ++file;
    } else {
      ++file;  // an unknown character takes up one square
    }
    if (file > 8) return Refuse(why, "a rank describes more than eight squares");
  }
  return true;
}

// Castling letters mark the king and the rook on their home squares; a letter
// whose pieces are not at home gives no right. Castling moves the rooks of the
// two rook slots only, so a rook that stands in another slot gets no right either.
void MarkCastling(FenPosition& pos, const std::string& field) {
  const auto markKing = [&pos](int square, uint8_t code) {
    if ((pos.Board[square] & ~UnmovedFlag) == code) pos.Board[square] |= UnmovedFlag;
  };
  const auto markRook = [&pos](int square, int colour) {
    const PieceSlot* slots = pos.PieceLists[colour];
    const auto rookOn = [&](int slot) { return slots[slot].Type == Rook && slots[slot].Square == square; };
    const bool castlingSlot = rookOn(FirstRookSlot) || rookOn(LastRookSlot);
    if ((pos.Board[square] & ~UnmovedFlag) == Rook + colour * BlackFlag && castlingSlot)
      pos.Board[square] |= UnmovedFlag;
  };
  for (char c : field) {
    switch (c) {
      case 'K': markKing(5, King); markRook(8, White); break;
      case 'Q': markKing(5, King); markRook(1, White); break;
      case 'k': markKing(61, BlackFlag | King); markRook(64, Black); break;
      case 'q': markKing(61, BlackFlag | King); markRook(57, Black); break;
      default: break;
    }
  }
}

// The square of the pawn that the en-passant field says has just made its
// double step, with its colour; 0 when the field names none that stands there
// or the side to move is not the one that may take it.
int DoubleStepOfField(const FenPosition& pos, const std::string& field, int& colour) {
  if (field.size() != 2 || field[0] < 'a' || field[0] > 'h' || (field[1] != '3' && field[1] != '6')) return 0;
  colour = field[1] == '3' ? White : Black;  // who made the double step
  if (colour == pos.Side) return 0;  // only the side to move may take en passant
  const int square = SquareAt(colour == White ? 4 : 5, field[0] - 'a' + 1);
  return pos.Board[square] == static_cast<uint8_t>(Pawn + colour * BlackFlag) ? square : 0;
}

}  // namespace

// SetFEN(): start-up, "ucinewgame" and "position".
bool SetFEN(Position& target, const std::string& text, std::string* why) {
  int fields = 1;
  for (char c : text) fields += c == ' ';
  if (fields < 4) return Refuse(why, "a FEN needs at least four fields");

  FenPosition pos;
  pos.Side = target.Side;
  for (int colour = 0; colour < 2; ++colour)
    for (int slot = 1; slot <= SlotCount; ++slot)
      pos.PieceLists[colour][slot].Square = target.PieceLists[colour][slot].Square;

  std::string rest = text;
  std::string placement = NextToken(rest);
  for (int rank = 8; rank >= 1; --rank)
    if (!PlaceRank(pos, rank, NextToken(placement, '/'), why)) return false;
  if (pos.Kings[White] != 1 || pos.Kings[Black] != 1) return Refuse(why, "each side needs exactly one king");

  const std::string side = LowerCase(NextToken(rest));
  if (side == "w") pos.Side = White;
  if (side == "b") pos.Side = Black;
  MarkCastling(pos, NextToken(rest));
  int doubleStepper = White;
  const int doubleStep = DoubleStepOfField(pos, NextToken(rest), doubleStepper);
  // The move counters; a missing or malformed one is what a four-field FEN means.
  int64_t halfmoves = 0, moveNumber = 1;
  if (!rest.empty() && (!ParseDecimal(NextToken(rest), halfmoves) || halfmoves < 0)) halfmoves = 0;
  if (!rest.empty() && (!ParseDecimal(NextToken(rest), moveNumber) || moveNumber < 1)) moveNumber = 1;

  target.GameFromStart = text == StartFEN;
  std::memcpy(target.Board, pos.Board, sizeof target.Board);
  std::memcpy(target.PieceLists, pos.PieceLists, sizeof target.PieceLists);
  target.EpCountdown[White] = target.EpCountdown[Black] = 0;
  target.Side = pos.Side;
  // The pawns beside it get their flags, as the double step itself would have left them.
  if (doubleStep) MarkEnPassant(target, doubleStepper, doubleStep);
  target.Recount();
  target.CurrentKey = FullKey(target);
  target.GameMoveCount = 0;
  target.ReversibleCount = 0;
  target.HalfmoveClock = static_cast<uint16_t>(std::min<int64_t>(halfmoves, UINT16_MAX));
  target.MoveNumber = static_cast<uint16_t>(std::min<int64_t>(moveNumber, UINT16_MAX));
  target.RuleClock = static_cast<uint8_t>(std::min<int>(target.HalfmoveClock, FiftyMoveLimit));
  if constexpr (CheckPosition) target.AssertWhole(FullKey(target));
  return true;
}

// PositionFEN(): for the "d" command.
std::string PositionFEN(const Position& pos) {
  std::string fen;
  for (int rank = 8; rank >= 1; --rank) {
    int empty = 0;
    for (int file = 1; file <= 8; ++file) {
      const uint8_t code = pos.Board[SquareAt(rank, file)];
      if (TypeOf(code) == NoPiece) {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += PieceLetter(TypeOf(code), IsBlackCode(code) ? Black : White);
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank > 1) fen += '/';
  }
  fen += pos.Side == White ? " w " : " b ";

  const auto hasRight = [&pos](int square, uint8_t code) { return pos.Board[square] == (code | UnmovedFlag); };
  std::string castling;
  if (hasRight(5, King) && hasRight(8, Rook)) castling += 'K';
  if (hasRight(5, King) && hasRight(1, Rook)) castling += 'Q';
  if (hasRight(61, BlackFlag | King) && hasRight(64, BlackFlag | Rook)) castling += 'k';
  if (hasRight(61, BlackFlag | King) && hasRight(57, BlackFlag | Rook)) castling += 'q';
  fen += castling.empty() ? "-" : castling;

  std::string target = "-";
  for (int square = 1; square <= 64; ++square) {
    const uint8_t code = pos.Board[square];
    if (TypeOf(code) != Pawn || static_cast<int>(code > 128) != pos.Side) continue;
    const int forward = pos.Side == White ? 8 : -8;
    if (code & EpLeftFlag) target = SquareNames[square + forward - 1];
    if (code & EpRightFlag) target = SquareNames[square + forward + 1];
  }
  fen += ' ' + target + ' ' + std::to_string(pos.HalfmoveClock) + ' ' + std::to_string(pos.MoveNumber);
  return fen;
}

// InitHash(): start-up, every change of the Hash option and the bench.
bool InitHash(TranspositionTable& table, uint16_t sizeMB) {
  return table.Resize(sizeMB);
}

// LoadBook(): start-up and "setoption name OwnBook value true".
bool LoadBook(OpeningBook& book, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  auto image = std::make_unique<BookLine[]>(BookLineCount);
  const size_t read = std::fread(image.get(), 1, static_cast<size_t>(BookFileSize), file);
  std::fclose(file);
  if (read != static_cast<size_t>(BookFileSize)) return false;
  book.BookData = std::move(image);
  return true;
}

}  // inline namespace TARNWICK_NAMESPACE
