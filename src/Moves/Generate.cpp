// Moves: pseudo-legal move generation, all the moves of a side or only its
// captures and promotions, and the moves of one piece.
#include <bit>
#include <cstring>

#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

namespace {

constexpr int PawnForward[2] = {8, -8};

inline bool IsOwn(uint8_t code, int side) { return static_cast<int>(code > 128) == side; }
// Whether a board code is a piece of the side that is not side.
inline bool IsEnemy(uint8_t code, int side) { return code != 0 && !IsOwn(code, side); }

// A move record as the word that holds it in its low six bytes: every move is
// written with one eight-byte store, and the next move (or nothing, beyond the
// count) covers the two bytes after it. The lists have room for those two bytes:
// MoveListRoom is one move more than the most a side can have, and
// GeneratePieceMoves writes into a list of its own first.
static_assert(std::endian::native == std::endian::little);
using MoveWord = uint64_t;
constexpr MoveWord Word(int from, int to, int kind, int piece, int extra, int tactical) {
  return MoveWord(static_cast<uint8_t>(from)) | MoveWord(static_cast<uint8_t>(to)) << 8 |
         MoveWord(static_cast<uint8_t>(kind)) << 16 | MoveWord(static_cast<uint8_t>(piece)) << 24 |
         MoveWord(static_cast<uint8_t>(extra)) << 32 | MoveWord(static_cast<uint8_t>(tactical)) << 40;
}
constexpr MoveWord ToField(int to) { return MoveWord(static_cast<uint8_t>(to)) << 8; }
constexpr MoveWord PieceField(uint8_t piece) { return MoveWord(piece) << 24; }
inline void Put(Move* out, MoveWord word) { std::memcpy(static_cast<void*>(out), &word, sizeof word); }

// The file of a pawn arriving on its seventh rank, else 0.
constexpr uint8_t SeventhRankFile(int side, int target) {
  const int rank = RankOf(target);
  return (side == White ? rank == 7 : rank == 2) ? static_cast<uint8_t>(FileOf(target)) : 0;
}

// The neighbours of from along the rays of a queen, rook or bishop: a slider
// that has none of them free (not side's own, open) has no move at all, as is
// the case for most of them in the opening.
inline bool SliderMayMove(int type, int from, uint64_t open) {
  const uint64_t rays = type == Rook ? LinesMask[from] : type == Bishop ? DiagonalsMask[from] : LinesMask[from] | DiagonalsMask[from];
  return (LeaperMask[King][from] & rays & open) != 0;
}

// Appends the moves of a sliding piece (queen, rook, bishop): per direction the
// empty squares up to the first piece, nearest first, then that piece if it is
// the enemy's. Out of line, like PawnMoves: taken into the generators, the two
// made them half as large again and the bench about 2% slower.
[[gnu::noinline]] Move* SliderMoves(const Position& pos, Move* __restrict out, int side, int from) {
  const uint8_t mover = pos.Board[from];
  const MoveWord quiet = Word(from, 0, Quiet, mover, 0, 0);
  const MoveWord capture = Word(from, 0, Capture, 0, 0, 1);
  const SliderDirections& directions = SliderRays[TypeOf(mover)][from];
  for (int i = 0; i < directions.Count; ++i) {
    const int d = directions.Ray[i];
    const uint8_t* ray = RaySquares[from][d].data();
    // Most rays end at once on a neighbour (always in the opening).
    const int next = ray[0];
    const uint8_t neighbour = pos.Board[next];
    if (neighbour != 0) {
      Put(out, capture | ToField(next) | PieceField(neighbour));
      out += !IsOwn(neighbour, side);
      continue;
    }
    // The empty squares are those before the first piece, or the whole ray
    // (which ends in a 0) when there is none.
    const int at = FirstPiece(pos, from, d);
    for (; *ray != at; ++ray) Put(out++, quiet | ToField(*ray));
    const uint8_t target = pos.Board[at];  // square 0's code is 0
    Put(out, capture | ToField(at) | PieceField(target));
    out += IsEnemy(target, side);
  }
  return out;
}

// Appends the moves of a one-step piece (king, knight): its targets not held
// by its own side (own), lowest square first, which is the table order of both.
inline Move* LeaperMoves(const Position& pos, Move* __restrict out, int from, int type, uint64_t own) {
  const MoveWord quiet = Word(from, 0, Quiet, pos.Board[from], 0, 0);
  const MoveWord capture = Word(from, 0, Capture, 0, 0, 1);
  for (uint64_t targets = LeaperMask[type][from] & ~own; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    const uint8_t target = pos.Board[to];
    Put(out++, (target != 0 ? capture | PieceField(target) : quiet) | ToField(to));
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
    Put(out++, Word(from, from - 2, CastleLong, 0, 0, 0));
  if (unmovedOwn(pos.Board[from + 3]) && pos.Board[from + 1] == 0 && pos.Board[from + 2] == 0 &&
      !IsAttacked(pos, side, from) && !IsAttacked(pos, side, from + 1) && !IsAttacked(pos, side, from + 2))
    Put(out++, Word(from, from + 2, CastleShort, 0, 0, 0));
  return out;
}

inline Move* PromotionMoves(Move* __restrict out, int from, int to, int kind, int victim) {
  for (int piece = Queen; piece <= Knight; ++piece) Put(out++, Word(from, to, kind, piece, victim, 1));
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
      Put(out++, Word(from, first, Quiet, mover, SeventhRankFile(side, first), 0));
      if ((mover & UnmovedFlag) && pos.Board[first + forward] == 0)
        Put(out++, Word(from, first + forward, DoublePush, mover, 0, 0));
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
        Put(out++, Word(from, to, Capture, target, SeventhRankFile(side, to), 1));
    }
    // The flag says an enemy pawn just stepped past: it must still stand beside,
    // and the square it passed must still be empty. (A null move lets this side
    // move twice while the flag lives; its first move may have taken that pawn
    // or stepped onto that square, and capturing en passant would then wipe out
    // one of our own pieces on the board but not in its slot.)
    const uint8_t passer = pos.Board[from + delta];
    if ((mover & (delta < 0 ? EpLeftFlag : EpRightFlag)) && TypeOf(passer) == Pawn && !IsOwn(passer, side) &&
        target == 0)
      Put(out++, Word(from, to, EnPassant, passer, mover, 1));
  }
  return out;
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

// What every piece's moves are worked out from, found once per generation.
struct Around {
  uint64_t Own;      // side's pieces
  uint64_t Enemies;  // the other side's
  uint64_t Busy;     // side's pawns with something to take or a promotion ahead (BusyPawns)
  uint64_t Steps;    // side's pawns with the square ahead empty
  uint64_t Doubles;  // side's pawns with the two squares ahead empty
};

template <int Side>
inline Around AroundOf(const Position& pos) {
  const uint64_t own = PiecesOf(pos, Side);
  const uint64_t enemies = pos.Occupied & ~own;
  const uint64_t empty = ~pos.Occupied;
  const uint64_t pawns = pos.PieceBits[BitsRow(Side, Pawn)];
  const uint64_t steps = Side == White ? pawns & (empty >> 8) : pawns & (empty << 8);
  const uint64_t doubles = Side == White ? steps & (empty >> 16) : steps & (empty << 16);
  return {own, enemies, BusyPawns(pos, Side, enemies), steps, doubles};
}

// The pushes of a pawn that is not busy nor has an en-passant right, so that
// it has no capture and no promotion: each record is written, and counted
// when its squares are free.
// The two push records of a pawn of each side on each square, the mover's code
// left out: one step (with the seventh-rank file) and the double step.
struct PushWords {
  std::array<std::array<MoveWord, 65>, 2> Step{};
  std::array<std::array<MoveWord, 65>, 2> Twice{};
};
constexpr PushWords BuildPushWords() {
  PushWords words;
  for (int side : {White, Black})
    for (int from = 9; from <= 56; ++from) {
      const int to = from + PawnForward[side];
      words.Step[side][from] = Word(from, to, Quiet, 0, SeventhRankFile(side, to), 0);
      words.Twice[side][from] = Word(from, to + PawnForward[side], DoublePush, 0, 0, 0);
    }
  return words;
}
constexpr PushWords Pushes = BuildPushWords();

template <int Side>
inline Move* QuietPawnMoves(Move* __restrict out, int from, uint8_t mover, const Around& around) {
  const int step = static_cast<int>(around.Steps >> (from - 1)) & 1;
  const int twice = static_cast<int>(around.Doubles >> (from - 1)) & (mover >> 3) & 1;  // UnmovedFlag
  Put(out, Pushes.Step[Side][from] | PieceField(mover));
  Put(out + step, Pushes.Twice[Side][from] | PieceField(mover));
  return out + step + twice;
}

// All the moves of side's piece on from, by the type on the board.
template <int Side>
inline Move* PieceMoves(const Position& pos, Move* __restrict out, int from, const Around& around) {
  const uint8_t code = pos.Board[from];
  switch (TypeOf(code)) {
    case King:
      if (code & UnmovedFlag) out = CastlingMoves(pos, out, Side, from);
      return LeaperMoves(pos, out, from, King, around.Own);
    case Pawn:
      if ((around.Busy & SquareBit(from)) || (code & (EpLeftFlag | EpRightFlag)))
        return PawnMoves(pos, out, Side, 1, from, around.Enemies);
      return QuietPawnMoves<Side>(out, from, code, around);
    case Queen:
    case Rook:
    case Bishop:
      return SliderMayMove(TypeOf(code), from, ~around.Own) ? SliderMoves(pos, out, Side, from) : out;
    case Knight:
      return LeaperMoves(pos, out, from, Knight, around.Own);
    default:
      return out;
  }
}

// GenerateMoves with AllMoves.
template <int Side>
void GenerateAll(const Position& pos, MoveList& list) {
  Move* __restrict out = list.Moves;
  const PieceSlot* slots = pos.PieceLists[Side];
  const Around around = AroundOf<Side>(pos);
  const uint64_t open = ~around.Own;
  // Every used slot names the square of its piece, and the slots before the
  // pawns' hold only the pieces of their roles, so each piece kind has its own
  // loop there; pawns and promoted pieces share the pawn slots.
  if (slots[KingSlot].Type != 0) {
    const int from = slots[KingSlot].Square;
    if (pos.Board[from] & UnmovedFlag) out = CastlingMoves(pos, out, Side, from);
    out = LeaperMoves(pos, out, from, King, around.Own);
  }
  for (int slot = QueenSlot; slot <= LastBishopSlot; ++slot)
    if (slots[slot].Type != 0 && SliderMayMove(slots[slot].Type, slots[slot].Square, open))
      out = SliderMoves(pos, out, Side, slots[slot].Square);
  for (int slot = FirstKnightSlot; slot <= LastKnightSlot; ++slot)
    if (slots[slot].Type != 0) out = LeaperMoves(pos, out, slots[slot].Square, Knight, around.Own);
  // A slot's type is its piece's: the pawns, most of what the pawn slots hold,
  // go straight to their moves.
  for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot) {
    const int from = slots[slot].Square;
    if (slots[slot].Type == Pawn) {
      const uint8_t code = pos.Board[from];
      if ((around.Busy & SquareBit(from)) || (code & (EpLeftFlag | EpRightFlag)))
        out = PawnMoves(pos, out, Side, 1, from, around.Enemies);
      else
        out = QuietPawnMoves<Side>(out, from, code, around);
    } else if (slots[slot].Type != 0) {
      out = PieceMoves<Side>(pos, out, from, around);
    }
  }
  const long count = out - list.Moves;
  list.Count = static_cast<uint8_t>(count > MaxMoves ? MaxMoves : count);
}

// The captures of side's king or knight on from: the enemy pieces among its
// targets, lowest square first, which is the table order of both.
inline Move* LeaperCaptures(const Position& pos, Move* __restrict out, int type, int from, uint64_t enemies) {
  const MoveWord capture = Word(from, 0, Capture, 0, 0, 1);
  for (uint64_t targets = LeaperMask[type][from] & enemies; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    Put(out++, capture | ToField(to) | PieceField(pos.Board[to]));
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
  Put(out, Word(from, at, Capture, pos.Board[at], 0, 1));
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
template <int Side>
void GenerateCaptures(const Position& pos, MoveList& list) {
  const Around around = AroundOf<Side>(pos);
  const uint64_t enemies = around.Enemies;
  const uint64_t busy = around.Busy;
  Move* __restrict out = list.Moves;
  const PieceSlot* slots = pos.PieceLists[Side];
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
  const uint64_t* own = &pos.PieceBits[BitsRow(Side, NoPiece)];
  const int officers = __builtin_popcountll(own[Queen] | own[Rook] | own[Bishop] | own[Knight]);
  const bool pawnsIdle = busy == 0 && (pos.EpCountdown[0] | pos.EpCountdown[1]) == 0;
  if (!(pawnsIdle && officers == officersInSlots))
    for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot) {
      if (slots[slot].Type == 0) continue;
      const int from = slots[slot].Square;
      switch (TypeOf(pos.Board[from])) {
        case Pawn:
          out = PawnTacticalMoves(pos, out, Side, from, enemies, busy);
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

// GenerateMoves(): the engine's only source of moves, compiled for each side.
void GenerateMoves(const Position& pos, int side, bool allMoves, MoveList& list) {
  if (allMoves)
    side == White ? GenerateAll<White>(pos, list) : GenerateAll<Black>(pos, list);
  else
    side == White ? GenerateCaptures<White>(pos, list) : GenerateCaptures<Black>(pos, list);
}

// GeneratePieceMoves(): a slice of what GenerateMoves lists, written into a
// list with the generator's spare room and copied out.
int GeneratePieceMoves(const Position& pos, int side, int from, Move* __restrict out) {
  if (pos.SlotOn[from] == 0 || !IsOwn(pos.Board[from], side)) return 0;
  Move moves[MaxPieceMoves + 2];
  const Move* end = side == White ? PieceMoves<White>(pos, moves, from, AroundOf<White>(pos))
                                  : PieceMoves<Black>(pos, moves, from, AroundOf<Black>(pos));
  const int count = static_cast<int>(end - moves);
  std::memcpy(static_cast<void*>(out), moves, sizeof(Move) * count);
  return count;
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
