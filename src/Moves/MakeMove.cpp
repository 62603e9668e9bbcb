// Moves: make move, with the piece slots and the en-passant flags it keeps.
// There is no unmake: callers restore a PositionSnapshot.
#include "Hash.h"
#include "Moves/Moves.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

// The piece of colour and type on from, in slot k (0: none), goes to square
// to, with its evaluation terms.
inline void MoveSlot(Position& pos, int colour, int type, int k, int from, int to) {
  pos.SlotOn[from] = 0;
  pos.SlotOn[to] = static_cast<uint8_t>(k);
  if (k == 0) return;
  pos.PieceLists[colour][k].Square = static_cast<uint8_t>(to);
  pos.MoveTerms(colour, type, k, from, to);
}

// Empties colour's slot k (0: none), as a capture does: its square stays behind.
inline void EmptySlot(Position& pos, int colour, int k) {
  if (k == 0) return;
  PieceSlot& slot = pos.PieceLists[colour][k];
  pos.RemoveTerms(colour, slot.Type, k, slot.Square);
  slot.Type = NoPiece;
}

// Drops the en-passant flags whose time is up, at the start of every move.
// Only pawns ever carry the flags, so only the pawns of the colour are visited.
inline void AgeEnPassantFlags(Position& pos) {
  constexpr uint8_t KeepOthers = static_cast<uint8_t>(~(EpLeftFlag | EpRightFlag));
  if (pos.EpCountdown[0] == 1)
    for (uint64_t pawns = pos.PieceBits[BitsRow(Black, Pawn)]; pawns; pawns &= pawns - 1)
      pos.Board[__builtin_ctzll(pawns) + 1] &= KeepOthers;
  if (pos.EpCountdown[1] == 1)
    for (uint64_t pawns = pos.PieceBits[BitsRow(White, Pawn)]; pawns; pawns &= pawns - 1)
      pos.Board[__builtin_ctzll(pawns) + 1] &= KeepOthers;
  if (pos.EpCountdown[0] > 0) --pos.EpCountdown[0];
  if (pos.EpCountdown[1] > 0) --pos.EpCountdown[1];
}

// The kinds other than Quiet and Capture (castling, double steps, en passant,
// promotions), after MakeMoveOf's key, side, clock and en-passant ageing: out
// of line, so that the two common kinds keep their values in registers.
[[gnu::noinline]] void MakeRareMove(Position& pos, const Move& move, uint8_t code, uint8_t target) {
  const int from = move.From;
  const int to = move.To;
  const int colour = code > 128 ? Black : White;
  const int type = TypeOf(code);
  const int enemy = 1 - colour;
  const uint8_t colourBit = static_cast<uint8_t>(colour * BlackFlag);
  const uint64_t fromBit = SquareBit(from);
  const uint64_t toBit = SquareBit(to);
  const int moverSlot = pos.SlotOn[from];
  const int victimSlot = pos.SlotOn[to];

  // Every kind empties From and fills To; castling and en passant touch two more
  // squares. The piece bits follow each board write: whatever stood on To
  // leaves its row (row 0 when To was empty), and so on.
  pos.Occupied = (pos.Occupied & ~fromBit) | toBit;
  pos.PieceBits[BitsRow(target)] &= ~toBit;
  pos.PieceBits[BitsRow(code)] &= ~fromBit;
  pos.Board[from] = 0;
  const auto lift = [&pos](int square) {
    pos.PieceBits[BitsRow(pos.Board[square])] &= ~SquareBit(square);
    pos.Board[square] = 0;
  };
  const auto place = [&pos](int square, uint8_t placed) {  // onto an empty square
    pos.Board[square] = placed;
    pos.PieceBits[BitsRow(placed)] |= SquareBit(square);
  };
  // The mover lands on To as itself, its flags dropped.
  const auto land = [&] {
    pos.Board[to] = static_cast<uint8_t>(type + colourBit);
    pos.PieceBits[BitsRow(code)] |= toBit;
  };

  switch (move.Kind) {
    case DoublePush:
      land();
      MoveSlot(pos, colour, type, moverSlot, from, to);
      MarkEnPassant(pos, colour, to);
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
      pos.Occupied = (pos.Occupied & ~SquareBit(corner)) | SquareBit(rookTo);
      pos.PieceLists[colour][KingSlot].Square = static_cast<uint8_t>(kingTo);
      pos.SlotOn[from] = 0;
      pos.SlotOn[kingTo] = KingSlot;
      // Only the castling rook slots move; the rook is the piece on the corner.
      int rookSlot = 0;
      for (int k = FirstRookSlot; k <= LastRookSlot; ++k) {
        PieceSlot& rook = pos.PieceLists[colour][k];
        if (rook.Type != 0 && rook.Square == corner && !rookSlot) rookSlot = k;
      }
      MoveSlot(pos, colour, Rook, rookSlot, corner, rookTo);
      break;
    }
    case EnPassant: {
      const int victim = colour == White ? to - 8 : to + 8;
      land();
      lift(victim);
      pos.Occupied &= ~SquareBit(victim);
      EmptySlot(pos, enemy, pos.SlotOn[victim]);
      pos.SlotOn[victim] = 0;
      MoveSlot(pos, colour, type, moverSlot, from, to);
      break;
    }
    case Promotion:
    case PromotionCapture:
      place(to, static_cast<uint8_t>(colourBit + move.Piece));
      if (move.Kind == PromotionCapture) EmptySlot(pos, enemy, victimSlot);
      pos.SlotOn[from] = 0;
      pos.SlotOn[to] = static_cast<uint8_t>(moverSlot);
      if (moverSlot != 0) {
        PieceSlot& slot = pos.PieceLists[colour][moverSlot];
        pos.RemoveTerms(colour, slot.Type, moverSlot, from);
        slot.Square = static_cast<uint8_t>(to);
        slot.Type = move.Piece;
        pos.AddTerms(colour, move.Piece, moverSlot, to);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// MakeMoveOf(): key and side, en-passant bookkeeping, then the pieces by Kind; when
// Checked, then the check, with the key against what the move must make of it
// (see Position::Fault), worked out apart from the update below.
template <bool Checked, bool Keyed>
inline void MakeMoveBody(Position& pos, const Move& move, [[maybe_unused]] PositionKey keyGiven) {
  [[maybe_unused]] PositionKey keyAfter = 0;
  if constexpr (Checked) {
    const int keyRow = ZobristRow(pos.Board[move.From]);
    keyAfter = pos.CurrentKey ^ ZobristTable[keyRow][move.From] ^ ZobristTable[keyRow][move.To] ^ ZobristSide;
  }
  // Every value is read before anything is written: the board and the slots
  // are bytes, and the compiler reads again whatever it cannot prove apart
  // from a byte just stored. Unsigned and full width, so that GCC neither
  // widens each index again nor keeps the bytes in pieces of registers.
  const size_t from = move.From;
  const size_t to = move.To;
  const unsigned kind = move.Kind;
  const bool tactical = move.Tactical != 0;
  // The ageing changes only flags, which neither the bits rows nor the colour
  // and type read below depend on.
  if (pos.EpCountdown[0] | pos.EpCountdown[1]) AgeEnPassantFlags(pos);

  const unsigned code = pos.Board[from];
  const unsigned target = pos.Board[to];
  // A code's colour is its top bit: no code is BlackFlag alone.
  const size_t colour = code >> 7;
  const size_t type = code & 7;
  PositionKey key;
  if constexpr (Keyed) {
    key = keyGiven;
  } else {
    const size_t row = type + 6 * colour;
    key = pos.CurrentKey ^ ZobristTable[row][to] ^ ZobristTable[row][from] ^ ZobristSide;
  }
  // Without a branch: whether a quiet move is a pawn's is hard to foretell.
  const unsigned restart = static_cast<unsigned>(type == Pawn) | static_cast<unsigned>(tactical);
  const unsigned clock = (pos.RuleClock + 1u) & (restart - 1u);
  const unsigned side = pos.Side ^ 1u;  // the other side moves next, with the key's ZobristSide

  if (kind != Quiet && kind != Capture) {
    pos.CurrentKey = key;
    pos.Side = static_cast<uint8_t>(side);
    pos.RuleClock = static_cast<uint8_t>(clock);
    MakeRareMove(pos, move, static_cast<uint8_t>(code), static_cast<uint8_t>(target));
    if constexpr (Checked) pos.AssertWhole(keyAfter);
    return;
  }

  // The mover goes from From to To as itself, its flags dropped; on a capture
  // the piece on To leaves its row, its slot and its terms. What a slot holds
  // is the type and square of the piece it names, so the victim's terms come
  // from its board code and To.
  const uint64_t fromBit = SquareBit(static_cast<int>(from));
  const uint64_t toBit = SquareBit(static_cast<int>(to));
  const size_t moverSlot = pos.SlotOn[from];
  const size_t victimSlot = pos.SlotOn[to];
  const size_t moverRow = (code & 7) | (code >> 4 & 8);
  const size_t victimRow = (target & 7) | (target >> 4 & 8);
  const uint64_t occupied = (pos.Occupied & ~fromBit) | toBit;

  pos.CurrentKey = key;
  pos.Side = static_cast<uint8_t>(side);
  pos.RuleClock = static_cast<uint8_t>(clock);
  pos.Occupied = occupied;
  pos.PieceBits[victimRow] &= ~toBit;
  pos.PieceBits[moverRow] = (pos.PieceBits[moverRow] & ~fromBit) | toBit;
  pos.Board[from] = 0;
  pos.Board[to] = static_cast<uint8_t>(code & (BlackFlag | 7));
  pos.SlotOn[from] = 0;
  pos.SlotOn[to] = static_cast<uint8_t>(moverSlot);
  if (kind == Capture && victimSlot != 0) {
    const size_t enemy = colour ^ 1;
    const size_t victimType = target & 7;
    pos.Terms.Material[enemy] -= MaterialValue[enemy][victimType][to];
    pos.Terms.Bits[enemy][TermBitsRow[victimType]] &= ~toBit;
    --pos.Terms.Pieces[enemy];
    pos.Terms.Development[enemy] = static_cast<int16_t>(pos.Terms.Development[enemy] - HomeCost[enemy][victimSlot][to]);
    pos.PieceLists[enemy][victimSlot].Type = NoPiece;
  }
  if (moverSlot != 0) {
    pos.PieceLists[colour][moverSlot].Square = static_cast<uint8_t>(to);
    const auto& material = MaterialValue[colour][type];
    const auto& home = HomeCost[colour][moverSlot];
    pos.Terms.Material[colour] += material[to] - material[from];
    pos.Terms.Bits[colour][TermBitsRow[type]] ^= fromBit | toBit;
    pos.Terms.Development[colour] = static_cast<int16_t>(pos.Terms.Development[colour] + (home[to] - home[from]));
  }

  if constexpr (Checked) pos.AssertWhole(keyAfter);
}

template <bool Checked>
void MakeMoveOf(Position& pos, const Move& move) { MakeMoveBody<Checked, false>(pos, move, 0); }
template <bool Checked>
void MakeMoveOf(Position& pos, const Move& move, PositionKey key) { MakeMoveBody<Checked, true>(pos, move, key); }

template void MakeMoveOf<true>(Position& pos, const Move& move, PositionKey key);
template void MakeMoveOf<false>(Position& pos, const Move& move, PositionKey key);
template void MakeMoveOf<true>(Position& pos, const Move& move);
template void MakeMoveOf<false>(Position& pos, const Move& move);

}  // inline namespace TARNWICK_NAMESPACE
