// Moves: make move, with the piece slots and the en-passant flags it keeps.
// There is no unmake: callers restore a PositionSnapshot.
#include "Hash.h"
#include "Moves.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

// The piece of colour and type on from, in slot k (0: none), goes to square
// to, with its evaluation terms.
inline void MoveSlot(int colour, int type, int k, int from, int to) {
  SlotOn[from] = 0;
  SlotOn[to] = static_cast<uint8_t>(k);
  if (k == 0) return;
  PieceLists[colour][k].Square = static_cast<uint8_t>(to);
  MoveTerms(colour, type, k, from, to);
}

// Empties colour's slot k (0: none), as a capture does: its square stays behind.
inline void EmptySlot(int colour, int k) {
  if (k == 0) return;
  PieceSlot& slot = PieceLists[colour][k];
  RemoveTerms(colour, slot.Type, k, slot.Square);
  slot.Type = NoPiece;
}

// Drops the en-passant flags whose time is up, at the start of every move.
// Only pawns ever carry the flags, so only the pawns of the colour are visited.
inline void AgeEnPassantFlags() {
  constexpr uint8_t KeepOthers = static_cast<uint8_t>(~(EpLeftFlag | EpRightFlag));
  if (EpCountdown[0] == 1)
    for (uint64_t pawns = PieceBits[BitsRow(Black, Pawn)]; pawns; pawns &= pawns - 1)
      Board[__builtin_ctzll(pawns) + 1] &= KeepOthers;
  if (EpCountdown[1] == 1)
    for (uint64_t pawns = PieceBits[BitsRow(White, Pawn)]; pawns; pawns &= pawns - 1)
      Board[__builtin_ctzll(pawns) + 1] &= KeepOthers;
  if (EpCountdown[0] > 0) --EpCountdown[0];
  if (EpCountdown[1] > 0) --EpCountdown[1];
}

// After a double step: enemy pawns beside the destination may take en passant.
inline void MarkEnPassant(int colour, int to) {
  const int enemy = 1 - colour;
  const auto enemyPawn = [enemy](uint8_t code) {
    return static_cast<int>(code > 128) == enemy && (code & ~(BlackFlag | EpLeftFlag | EpRightFlag)) == Pawn;
  };
  if (FileOf(to) > 1 && enemyPawn(Board[to - 1])) {
    EpCountdown[colour] = 2;
    Board[to - 1] |= EpRightFlag;
  }
  if (FileOf(to) < 8 && enemyPawn(Board[to + 1])) {
    EpCountdown[colour] = 2;
    Board[to + 1] |= EpLeftFlag;
  }
}

}  // namespace

// MakeMoveOf(): key, en-passant bookkeeping, then the pieces by Kind; when
// Checked, then the check, with the key against what the move must make of it
// (see PositionFault), worked out apart from the update below.
template <bool Checked>
void MakeMoveOf(const Move& move) {
  [[maybe_unused]] PositionKey keyAfter = 0;
  if constexpr (Checked) {
    const int keyRow = ZobristRow(Board[move.From]);
    keyAfter = CurrentKey ^ ZobristTable[keyRow][move.From] ^ ZobristTable[keyRow][move.To] ^ ZobristSide;
  }
  const int from = move.From;
  const int to = move.To;
  // Read once: the board is bytes, and every write to it or to the bits would
  // make the compiler read these again. The en-passant ageing below changes
  // only flags, which neither the bits rows nor the colour and type depend on.
  const uint8_t code = Board[from];
  const uint8_t target = Board[to];
  const int colour = code > 128 ? Black : White;
  const int type = code & 7;
  const int enemy = 1 - colour;
  const uint8_t colourBit = static_cast<uint8_t>(colour * BlackFlag);
  const uint64_t fromBit = SquareBit(from);
  const uint64_t toBit = SquareBit(to);
  // The slots of the mover and of whatever stood on To, before either moves.
  const int moverSlot = SlotOn[from];
  const int victimSlot = SlotOn[to];

  const int row = type + 6 * colour;
  CurrentKey ^= ZobristTable[row][to] ^ ZobristTable[row][from] ^ ZobristSide;

  if (EpCountdown[0] | EpCountdown[1]) AgeEnPassantFlags();

  // Every kind empties From and fills To; castling and en passant touch two more
  // squares. The piece bits follow each board write: whatever stood on To
  // leaves its row (row 0 when To was empty), and so on.
  Occupied = (Occupied & ~fromBit) | toBit;
  PieceBits[BitsRow(target)] &= ~toBit;
  PieceBits[BitsRow(code)] &= ~fromBit;
  Board[from] = 0;
  const auto lift = [](int square) {
    PieceBits[BitsRow(Board[square])] &= ~SquareBit(square);
    Board[square] = 0;
  };
  const auto place = [](int square, uint8_t placed) {  // onto an empty square
    Board[square] = placed;
    PieceBits[BitsRow(placed)] |= SquareBit(square);
  };
  // The mover lands on To as itself, its flags dropped.
  const auto land = [&] {
    Board[to] = static_cast<uint8_t>(type + colourBit);
    PieceBits[BitsRow(code)] |= toBit;
  };

  switch (move.Kind) {
    case Quiet:
    case DoublePush:
      land();
      MoveSlot(colour, type, moverSlot, from, to);
      if (move.Kind == DoublePush) MarkEnPassant(colour, to);
      break;
    case CastleLong:
    case CastleShort: {
      const bool isLong = move.Kind == CastleLong;
      const int corner = isLong ? to - 2 : to + 1;
      const int kingTo = isLong ? from - 2 : from + 2;
      const int rookTo = isLong ? from - 1 : from + 1;
      lift(corner);
      place(kingTo, static_cast<uint8_t>(colourBit + King));
      place(rookTo, static_cast<uint8_t>(colourBit + Rook));
      Occupied = (Occupied & ~SquareBit(corner)) | SquareBit(rookTo);
      PieceLists[colour][KingSlot].Square = static_cast<uint8_t>(kingTo);
      SlotOn[from] = 0;
      SlotOn[kingTo] = KingSlot;
      // Only the castling rook slots move; the rook is the piece on the corner.
      int rookSlot = 0;
      for (int k = FirstRookSlot; k <= LastRookSlot; ++k) {
        PieceSlot& rook = PieceLists[colour][k];
        if (rook.Type != 0 && rook.Square == corner && !rookSlot) rookSlot = k;
      }
      MoveSlot(colour, Rook, rookSlot, corner, rookTo);
      break;
    }
    case Capture:
      land();
      EmptySlot(enemy, victimSlot);
      MoveSlot(colour, type, moverSlot, from, to);
      break;
    case EnPassant: {
      const int victim = colour == White ? to - 8 : to + 8;
      land();
      lift(victim);
      Occupied &= ~SquareBit(victim);
      EmptySlot(enemy, SlotOn[victim]);
      SlotOn[victim] = 0;
      MoveSlot(colour, type, moverSlot, from, to);
      break;
    }
    case Promotion:
    case PromotionCapture:
      place(to, static_cast<uint8_t>(colourBit + move.Piece));
      if (move.Kind == PromotionCapture) EmptySlot(enemy, victimSlot);
      SlotOn[from] = 0;
      SlotOn[to] = static_cast<uint8_t>(moverSlot);
      if (moverSlot != 0) {
        PieceSlot& slot = PieceLists[colour][moverSlot];
        RemoveTerms(colour, slot.Type, moverSlot, from);
        slot.Square = static_cast<uint8_t>(to);
        slot.Type = move.Piece;
        AddTerms(colour, move.Piece, moverSlot, to);
      }
      break;
    default:
      break;
  }

  if constexpr (Checked) AssertPositionWhole(keyAfter);
}

template void MakeMoveOf<true>(const Move& move);
template void MakeMoveOf<false>(const Move& move);

}  // inline namespace TARNWICK_NAMESPACE
