// Moves: pseudo-legal move generation, all the moves of a side or only its
// captures and promotions, and the moves of one piece.
#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

namespace {

constexpr int PawnForward[2] = {8, -8};

inline bool IsOwn(uint8_t code, int side) { return static_cast<int>(code > 128) == side; }

inline Move MakeMoveRecord(int from, int to, int kind, int piece, int extra, int tactical) {
  return Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), static_cast<uint8_t>(kind),
              static_cast<uint8_t>(piece), static_cast<uint8_t>(extra), static_cast<uint8_t>(tactical)};
}

// The file of a pawn arriving on its seventh rank, else 0.
inline uint8_t SeventhRankFile(int side, int target) {
  const int rank = RankOf(target);
  return (side == White ? rank == 7 : rank == 2) ? static_cast<uint8_t>(FileOf(target)) : 0;
}

// Appends the moves of a sliding piece (queen, rook, bishop): per direction the
// empty squares up to the first piece, nearest first, then that piece if it is
// the enemy's. Out of line, like PawnMoves: taken into the generators, the two
// made them half as large again and the bench about 2% slower.
[[gnu::noinline]] Move* SliderMoves(const Position& pos, Move* __restrict out, int side, int from) {
  const uint8_t mover = pos.Board[from];
  const int type = TypeOf(mover);
  const SliderDirections& directions = SliderRays[type][from];
  for (int i = 0; i < directions.Count; ++i) {
    const int d = directions.Ray[i];
    // Most rays end at once on a neighbour (always in the opening).
    const int next = RaySquares[from][d][0];
    if (pos.Board[next] != 0) {
      if (!IsOwn(pos.Board[next], side)) *out++ = MakeMoveRecord(from, next, Capture, pos.Board[next], 0, 1);
      continue;
    }
    // The empty squares are those before the first piece, or the whole ray
    // (which ends in a 0) when there is none.
    const int at = FirstPiece(pos, from, d);
    for (const uint8_t* p = RaySquares[from][d].data(); *p != at; ++p) *out++ = MakeMoveRecord(from, *p, Quiet, mover, 0, 0);
    if (at && !IsOwn(pos.Board[at], side)) *out++ = MakeMoveRecord(from, at, Capture, pos.Board[at], 0, 1);
  }
  return out;
}

// Appends the moves of a one-step piece (king, knight): its targets not held
// by its own side (own), lowest square first, which is the table order of both.
inline Move* LeaperMoves(const Position& pos, Move* __restrict out, int from, int type, uint64_t own) {
  const uint8_t mover = pos.Board[from];
  for (uint64_t targets = LeaperMask[type][from] & ~own; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    const uint8_t target = pos.Board[to];
    const bool capture = target != 0;
    *out++ = MakeMoveRecord(from, to, capture ? Capture : Quiet, capture ? target : mover, 0, capture);
  }
  return out;
}

// Castling for an unmoved king: long before short.
inline Move* CastlingMoves(const Position& pos, Move* __restrict out, int side, int from) {
  const auto unmovedOwn = [side](uint8_t code) {
    return TypeOf(code) != 0 && IsOwn(code, side) && (code & UnmovedFlag) != 0;
  };
  if (unmovedOwn(pos.Board[from - 4]) && pos.Board[from - 1] == 0 && pos.Board[from - 2] == 0 && pos.Board[from - 3] == 0 &&
      !IsAttacked(pos, side, from) && !IsAttacked(pos, side, from - 1) && !IsAttacked(pos, side, from - 2))
    *out++ = MakeMoveRecord(from, from - 2, CastleLong, 0, 0, 0);
  if (unmovedOwn(pos.Board[from + 3]) && pos.Board[from + 1] == 0 && pos.Board[from + 2] == 0 &&
      !IsAttacked(pos, side, from) && !IsAttacked(pos, side, from + 1) && !IsAttacked(pos, side, from + 2))
    *out++ = MakeMoveRecord(from, from + 2, CastleShort, 0, 0, 0);
  return out;
}

inline Move* PromotionMoves(Move* __restrict out, int from, int to, int kind, int victim) {
  for (int piece = Queen; piece <= Knight; ++piece) *out++ = MakeMoveRecord(from, to, kind, piece, victim, 1);
  return out;
}

// Appends the pushes, captures and en-passant captures of a pawn (enemies: the
// enemy's pieces).
[[gnu::noinline]] Move* PawnMoves(const Position& pos, Move* __restrict out, int side, bool allMoves, int from, uint64_t enemies) {
  const uint8_t mover = pos.Board[from];
  const int forward = PawnForward[side];

  // Pushes: one step, then two for a pawn still on its start rank (the only
  // pawns with the flag, so the second step never promotes); only promotions
  // when the quiet moves are not wanted.
  const int first = from + forward;
  const int firstRank = RankOf(first);
  if (pos.Board[first] == 0) {
    if (firstRank == 1 || firstRank == 8) {
      out = PromotionMoves(out, from, first, Promotion, 0);
    } else if (allMoves) {
      *out++ = MakeMoveRecord(from, first, Quiet, mover, SeventhRankFile(side, first), 0);
      if ((mover & UnmovedFlag) && pos.Board[first + forward] == 0)
        *out++ = MakeMoveRecord(from, first + forward, DoublePush, mover, 0, 0);
    }
  }

  // Captures toward the lower file, then toward the higher file; most pawns
  // have nothing to take and no en-passant right.
  if (!(mover & (EpLeftFlag | EpRightFlag)) && !(PawnAttackMask[side][from] & enemies)) return out;
  const int file = FileOf(from);
  for (int delta = -1; delta <= 1; delta += 2) {
    if (file + delta < 1 || file + delta > 8) continue;
    const int to = from + forward + delta;
    const uint8_t target = pos.Board[to];
    if (TypeOf(target) != 0 && !IsOwn(target, side)) {
      const int rank = RankOf(to);
      if (rank == 1 || rank == 8)
        out = PromotionMoves(out, from, to, PromotionCapture, target);
      else
        *out++ = MakeMoveRecord(from, to, Capture, target, SeventhRankFile(side, to), 1);
    }
    // The flag says an enemy pawn just stepped past: it must still stand beside,
    // and the square it passed must still be empty. (A null move lets this side
    // move twice while the flag lives; its first move may have taken that pawn
    // or stepped onto that square, and capturing en passant would then wipe out
    // one of our own pieces on the board but not in its slot.)
    const uint8_t passer = pos.Board[from + delta];
    if ((mover & (delta < 0 ? EpLeftFlag : EpRightFlag)) && TypeOf(passer) == Pawn && !IsOwn(passer, side) &&
        target == 0)
      *out++ = MakeMoveRecord(from, to, EnPassant, passer, mover, 1);
  }
  return out;
}

// All the moves of side's piece on from, by the type on the board (own: side's pieces).
inline Move* PieceMoves(const Position& pos, Move* __restrict out, int side, int from, uint64_t own) {
  switch (TypeOf(pos.Board[from])) {
    case King:
      if (pos.Board[from] & UnmovedFlag) out = CastlingMoves(pos, out, side, from);
      return LeaperMoves(pos, out, from, King, own);
    case Pawn:
      return PawnMoves(pos, out, side, 1, from, pos.Occupied & ~own);
    case Queen:
    case Rook:
    case Bishop:
      return SliderMoves(pos, out, side, from);
    case Knight:
      return LeaperMoves(pos, out, from, Knight, own);
    default:
      return out;
  }
}

// The captures of side's king or knight on from: the enemy pieces among its
// targets, lowest square first, which is the table order of both.
inline Move* LeaperCaptures(const Position& pos, Move* __restrict out, int type, int from, uint64_t enemies) {
  for (uint64_t targets = LeaperMask[type][from] & enemies; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    *out++ = MakeMoveRecord(from, to, Capture, pos.Board[to], 0, 1);
  }
  return out;
}

// The capture along queen direction D from square, if the first piece there
// is an enemy. The move is written either way and counted only when it is one,
// so that nothing branches on the board. With no piece on the ray the search
// below lands on square 64 or 1, which the blocker test then throws out.
template <int D>
inline Move* RayCapture(const Position& pos, Move* __restrict out, int from, uint64_t enemies) {
  if (!(RayMask[from][D] & enemies)) return out;  // most rays hold no enemy at all
  const uint64_t blockers = RayMask[from][D] & pos.Occupied;
  const int at = RayRises[D] ? __builtin_ctzll(blockers | (uint64_t{1} << 63)) + 1 : 64 - __builtin_clzll(blockers | 1);
  *out = MakeMoveRecord(from, at, Capture, pos.Board[at], 0, 1);
  return out + ((blockers & enemies & SquareBit(at)) != 0);
}

// The captures of side's queen, rook or bishop on from: per direction in table
// order, the first piece when it is an enemy. Always in line: it runs for
// every slider at every capture generation, and a call costs more than most of
// its runs, which end at the first test.
[[gnu::always_inline]] inline Move* SliderCapturesOf(const Position& pos, Move* __restrict out, int from, uint64_t enemies) {
  switch (TypeOf(pos.Board[from])) {
    case Queen:
      if (!((LinesMask[from] | DiagonalsMask[from]) & enemies)) return out;
      out = RayCapture<0>(pos, out, from, enemies);
      out = RayCapture<1>(pos, out, from, enemies);
      out = RayCapture<2>(pos, out, from, enemies);
      out = RayCapture<3>(pos, out, from, enemies);
      out = RayCapture<4>(pos, out, from, enemies);
      out = RayCapture<5>(pos, out, from, enemies);
      out = RayCapture<6>(pos, out, from, enemies);
      return RayCapture<7>(pos, out, from, enemies);
    case Rook:
      if (!(LinesMask[from] & enemies)) return out;
      out = RayCapture<1>(pos, out, from, enemies);
      out = RayCapture<3>(pos, out, from, enemies);
      out = RayCapture<4>(pos, out, from, enemies);
      return RayCapture<6>(pos, out, from, enemies);
    case Bishop:
      if (!(DiagonalsMask[from] & enemies)) return out;
      out = RayCapture<0>(pos, out, from, enemies);
      out = RayCapture<2>(pos, out, from, enemies);
      out = RayCapture<5>(pos, out, from, enemies);
      return RayCapture<7>(pos, out, from, enemies);
    default:
      return out;
  }
}

// The squares of side's pawns that have an enemy piece to take or stand one
// step from promotion, all at once: a white pawn takes toward the squares 7
// and 9 above it (not across the a- or h-file), a black pawn 9 and 7 below.
inline uint64_t BusyPawns(const Position& pos, int side, uint64_t enemies) {
  constexpr uint64_t NotA = ~FileBits(1);
  constexpr uint64_t NotH = ~FileBits(8);
  const uint64_t pawns = pos.PieceBits[BitsRow(side, Pawn)];
  if (side == White) return pawns & (((enemies >> 7) & NotA) | ((enemies >> 9) & NotH) | RankBits(7));
  return pawns & (((enemies << 9) & NotA) | ((enemies << 7) & NotH) | RankBits(2));
}

// The captures, en-passant captures and promotions of side's pawn on from; the
// full pawn routine runs only for a pawn that has something to take or a
// promotion ahead (busy: see BusyPawns), or an en-passant right.
inline Move* PawnTacticalMoves(const Position& pos, Move* __restrict out, int side, int from, uint64_t enemies, uint64_t busy) {
  if ((busy & SquareBit(from)) || (pos.Board[from] & (EpLeftFlag | EpRightFlag)))
    out = PawnMoves(pos, out, side, 0, from, enemies);
  return out;
}

// GenerateMoves with TacticalOnly: the same moves in the same order, found from
// the bits of the enemy pieces.
void GenerateCaptures(const Position& pos, int side, MoveList& list) {
  const uint64_t enemies = PiecesOf(pos, 1 - side);
  const uint64_t busy = BusyPawns(pos, side, enemies);
  Move* __restrict out = list.Moves;
  const PieceSlot* slots = pos.PieceLists[side];
  if (slots[KingSlot].Type != 0) out = LeaperCaptures(pos, out, King, slots[KingSlot].Square, enemies);
  int officersInSlots = 0;  // pieces in the slots before the pawns', which hold only their own kinds
  for (int slot = QueenSlot; slot <= LastBishopSlot; ++slot)
    if (slots[slot].Type != 0) {
      out = SliderCapturesOf(pos, out, slots[slot].Square, enemies);
      ++officersInSlots;
    }
  for (int slot = FirstKnightSlot; slot <= LastKnightSlot; ++slot)
    if (slots[slot].Type != 0) {
      out = LeaperCaptures(pos, out, Knight, slots[slot].Square, enemies);
      ++officersInSlots;
    }
  // The pawn slots hold the pawns and the pieces beyond the slots of their kind
  // (promoted ones). Most of the time none of those pawns has anything to do and
  // every queen, rook, bishop and knight of the side on the board sits in a slot
  // of its kind: then
  // nothing there has a capture or promotion. En-passant rights live only while
  // a countdown runs.
  const uint64_t* own = &pos.PieceBits[BitsRow(side, NoPiece)];
  const int officers = __builtin_popcountll(own[Queen] | own[Rook] | own[Bishop] | own[Knight]);
  const bool pawnsIdle = busy == 0 && (pos.EpCountdown[0] | pos.EpCountdown[1]) == 0;
  if (!(pawnsIdle && officers == officersInSlots))
    for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot) {
      if (slots[slot].Type == 0) continue;
      const int from = slots[slot].Square;
      switch (TypeOf(pos.Board[from])) {
        case Pawn:
          out = PawnTacticalMoves(pos, out, side, from, enemies, busy);
          break;
        case Queen:
        case Rook:
        case Bishop:
          out = SliderCapturesOf(pos, out, from, enemies);
          break;
        case Knight:
          out = LeaperCaptures(pos, out, Knight, from, enemies);
          break;
        default:
          break;
      }
    }
  const long count = out - list.Moves;
  list.Count = static_cast<uint8_t>(count > MaxMoves ? MaxMoves : count);
}

}  // namespace

// GenerateMoves(): the engine's only source of moves.
void GenerateMoves(const Position& pos, int side, bool allMoves, MoveList& list) {
  if (!allMoves) {
    GenerateCaptures(pos, side, list);
    return;
  }
  Move* __restrict out = list.Moves;
  const PieceSlot* slots = pos.PieceLists[side];
  const uint64_t own = PiecesOf(pos, side);
  // Every used slot names the square of its piece, and the slots before the
  // pawns' hold only the pieces of their roles, so each piece kind has its own
  // loop there; pawns and promoted pieces share the pawn slots.
  if (slots[KingSlot].Type != 0) {
    const int from = slots[KingSlot].Square;
    if (pos.Board[from] & UnmovedFlag) out = CastlingMoves(pos, out, side, from);
    out = LeaperMoves(pos, out, from, King, own);
  }
  for (int slot = QueenSlot; slot <= LastBishopSlot; ++slot)
    if (slots[slot].Type != 0) out = SliderMoves(pos, out, side, slots[slot].Square);
  for (int slot = FirstKnightSlot; slot <= LastKnightSlot; ++slot)
    if (slots[slot].Type != 0) {
      const int from = slots[slot].Square;
      out = LeaperMoves(pos, out, from, Knight, own);
    }
  for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot)
    if (slots[slot].Type != 0) out = PieceMoves(pos, out, side, slots[slot].Square, own);
  const long count = out - list.Moves;
  list.Count = static_cast<uint8_t>(count > MaxMoves ? MaxMoves : count);
}

// GeneratePieceMoves(): a slice of what GenerateMoves lists.
int GeneratePieceMoves(const Position& pos, int side, int from, Move* __restrict out) {
  if (pos.SlotOn[from] == 0 || !IsOwn(pos.Board[from], side)) return 0;
  return static_cast<int>(PieceMoves(pos, out, side, from, PiecesOf(pos, side)) - out);
}

// MoveCountBound(): the most moves each piece kind can have, summed over the board.
int MoveCountBound(const Position& pos, int side) {
  // A king: eight steps and two castlings; a pawn: at most twelve promotions
  // (three ways, four pieces), more than its six other moves could be.
  static constexpr int MostMoves[7] = {0, 10, 27, 14, 13, 8, 12};
  int bound = 0;
  for (int type = King; type <= Pawn; ++type)
    bound += MostMoves[type] * __builtin_popcountll(pos.PieceBits[BitsRow(side, type)]);
  return bound;
}

}  // inline namespace TARNWICK_NAMESPACE
