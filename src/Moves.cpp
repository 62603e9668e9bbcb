// Moves: direction tables, move generation, attack test, make move, perft.
#include "Moves.h"

#include <cstdlib>

#include "Hash.h"

DirectionSet DirectionTable[6];

namespace {

// The eight queen directions from each square, in table order (the rook's and
// the bishop's are among them, in their own table order): the ray's squares as
// bits, its first square (0 when it leaves the board at once) and its squares
// in order. With the occupancy bits they give the first piece on a ray at once.
uint64_t RayMask[65][8];
uint8_t RayFirst[65][8];
uint8_t RaySquares[65][8][8];  // the ray's squares, nearest first, 0-terminated

// The directions of a queen, rook or bishop on a square that do not leave the
// board at once, as queen direction numbers in the piece's table order.
struct SliderDirections {
  uint8_t Count;
  uint8_t Ray[8];
};
SliderDirections SliderRays[6][65];
uint64_t LeaperMask[6][65];  // the king's and the knight's targets from each square, as bits
uint64_t LinesMask[65];      // the squares along the rook's rays from each square
uint64_t DiagonalsMask[65];  // the squares along the bishop's rays
// The squares from which an enemy pawn attacks a square, by the side attacked:
// the two diagonal neighbours ahead of it (toward the enemy's start).
uint64_t PawnAttackMask[2][65];
constexpr bool RayRises[8] = {false, false, false, false, true, true, true, true};  // toward higher squares
constexpr int StraightRays[4] = {1, 3, 4, 6};
constexpr int DiagonalRays[4] = {0, 2, 5, 7};
constexpr int AllRays[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// The square of the first piece along direction d from square, 0 when none.
inline int FirstPiece(int square, int d) {
  const uint64_t blockers = RayMask[square][d] & Occupied;
  if (!blockers) return 0;
  return RayRises[d] ? __builtin_ctzll(blockers) + 1 : 64 - __builtin_clzll(blockers);
}

// The queen directions of a sliding piece's own directions, in table order.
inline const int* RaysOf(int type) { return type == Rook ? StraightRays : type == Bishop ? DiagonalRays : AllRays; }
inline int RayCountOf(int type) { return type == Queen ? 8 : 4; }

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

void FillDirections(int type, bool (*keep)(int, int), int range, int steps) {
  DirectionSet& set = DirectionTable[type];
  set = DirectionSet{};
  for (int rankStep = -range; rankStep <= range; ++rankStep)
    for (int fileStep = -range; fileStep <= range; ++fileStep) {
      if (!keep(rankStep, fileStep)) continue;
      const int d = set.Count++;
      set.Steps[d] = static_cast<uint8_t>(steps);
      for (int k = 1; k <= steps; ++k) {
        set.Rank[d][k - 1] = static_cast<int8_t>(k * rankStep);
        set.File[d][k - 1] = static_cast<int8_t>(k * fileStep);
      }
    }
}

// The squares reached from square along direction d of type, walking by rank and
// file so that the board edge ends the ray.
int WalkRay(int type, int square, int d, uint8_t* out) {
  const DirectionSet& set = DirectionTable[type];
  int n = 0;
  for (int k = 1; k <= set.Steps[d]; ++k) {
    const int rank = RankOf(square) + set.Rank[d][k - 1];
    const int file = FileOf(square) + set.File[d][k - 1];
    if (rank < 1 || rank > 8 || file < 1 || file > 8) break;
    out[n++] = static_cast<uint8_t>(SquareAt(rank, file));
  }
  return n;
}

// Appends the moves of a sliding piece (queen, rook, bishop): per direction the
// empty squares up to the first piece, nearest first, then that piece if it is
// the enemy's.
inline Move* SliderMoves(Move* out, int side, int from) {
  const uint8_t mover = Board[from];
  const int type = mover & 7;
  const SliderDirections& directions = SliderRays[type][from];
  for (int i = 0; i < directions.Count; ++i) {
    const int d = directions.Ray[i];
    // The empty squares are those before the first piece, or the whole ray
    // (which ends in a 0) when there is none.
    const int at = FirstPiece(from, d);
    for (const uint8_t* p = RaySquares[from][d]; *p != at; ++p) *out++ = MakeMoveRecord(from, *p, Quiet, mover, 0, 0);
    if (at && !IsOwn(Board[at], side)) *out++ = MakeMoveRecord(from, at, Capture, Board[at], 0, 1);
  }
  return out;
}

// Appends the moves of a one-step piece (king, knight): its targets not held
// by its own side, lowest square first, which is the table order of both.
inline Move* LeaperMoves(Move* out, int side, int from, int type) {
  const uint8_t mover = Board[from];
  uint64_t own = 0;
  for (int kind = King; kind <= Pawn; ++kind) own |= PieceBits[BitsRow(side, kind)];
  for (uint64_t targets = LeaperMask[type][from] & ~own; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    const uint8_t target = Board[to];
    const bool capture = target != 0;
    *out++ = MakeMoveRecord(from, to, capture ? Capture : Quiet, capture ? target : mover, 0, capture);
  }
  return out;
}

// Castling for an unmoved king: long before short.
inline Move* CastlingMoves(Move* out, int side, int from) {
  const auto unmovedOwn = [side](uint8_t code) {
    return (code & 7) != 0 && IsOwn(code, side) && (code & UnmovedFlag) != 0;
  };
  if (unmovedOwn(Board[from - 4]) && Board[from - 1] == 0 && Board[from - 2] == 0 && Board[from - 3] == 0 &&
      !IsAttacked(side, from) && !IsAttacked(side, from - 1) && !IsAttacked(side, from - 2))
    *out++ = MakeMoveRecord(from, from - 2, CastleLong, 0, 0, 0);
  if (unmovedOwn(Board[from + 3]) && Board[from + 1] == 0 && Board[from + 2] == 0 &&
      !IsAttacked(side, from) && !IsAttacked(side, from + 1) && !IsAttacked(side, from + 2))
    *out++ = MakeMoveRecord(from, from + 2, CastleShort, 0, 0, 0);
  return out;
}

inline Move* PromotionMoves(Move* out, int from, int to, int kind, int victim) {
  for (int piece = Queen; piece <= Knight; ++piece) *out++ = MakeMoveRecord(from, to, kind, piece, victim, 1);
  return out;
}

// Appends the pushes, captures and en-passant captures of a pawn.
inline Move* PawnMoves(Move* out, int side, int allMoves, int from) {
  const uint8_t mover = Board[from];
  const int forward = PawnForward[side];

  // Pushes: one step, and two from the start rank; only promotions when the
  // quiet moves are not wanted.
  const int lastRank = RankOf(from + forward);
  const int pushes = !allMoves && lastRank != 1 && lastRank != 8 ? 0 : (mover & UnmovedFlag) ? 2 : 1;
  for (int n = 1; n <= pushes; ++n) {
    const int to = from + n * forward;
    if (Board[to] != 0) break;
    const int rank = RankOf(to);
    if (rank == 1 || rank == 8) {
      out = PromotionMoves(out, from, to, Promotion, 0);
    } else if (allMoves) {
      *out++ = MakeMoveRecord(from, to, n == 2 ? DoublePush : Quiet, mover, SeventhRankFile(side, to), 0);
    }
  }

  // Captures toward the lower file, then toward the higher file.
  const int file = FileOf(from);
  for (int delta = -1; delta <= 1; delta += 2) {
    if (file + delta < 1 || file + delta > 8) continue;
    const int to = from + forward + delta;
    const uint8_t target = Board[to];
    if ((target & 7) != 0 && !IsOwn(target, side)) {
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
    const uint8_t passer = Board[from + delta];
    if ((mover & (delta < 0 ? EpLeftFlag : EpRightFlag)) && (passer & 7) == Pawn && !IsOwn(passer, side) &&
        target == 0)
      *out++ = MakeMoveRecord(from, to, EnPassant, passer, mover, 1);
  }
  return out;
}

// The piece of colour and type on from, in slot k (0: none), goes to square
// to, with its evaluation terms.
inline void MoveSlot(int colour, int type, int k, int from, int to) {
  SlotOn[from] = 0;
  SlotOn[to] = static_cast<uint8_t>(k);
  if (k == 0) return;
  PieceLists[colour][k].Square = static_cast<uint8_t>(to);
  MoveTerms(colour, type, from, to);
}

// Empties colour's slot k (0: none), as a capture does: its square stays behind.
inline void EmptySlot(int colour, int k) {
  if (k == 0) return;
  PieceSlot& slot = PieceLists[colour][k];
  RemoveTerms(colour, slot.Type, slot.Square);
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

// BuildDirectionTables(): at start-up and on every hash rebuild.
void BuildDirectionTables() {
  FillDirections(King, [](int r, int f) { return r != 0 || f != 0; }, 1, 1);
  FillDirections(Queen, [](int r, int f) { return r != 0 || f != 0; }, 1, 7);
  FillDirections(Rook, [](int r, int f) { return (r != 0 || f != 0) && std::abs(r) != std::abs(f); }, 1, 7);
  FillDirections(Bishop, [](int r, int f) { return (r != 0 || f != 0) && std::abs(r) == std::abs(f); }, 1, 7);
  FillDirections(Knight, [](int r, int f) { return std::abs(r) + std::abs(f) == 3; }, 2, 1);

  for (int square = 1; square <= 64; ++square) {
    for (int d = 0; d < 8; ++d) {
      uint8_t ray[8] = {};
      const int length = WalkRay(Queen, square, d, ray);
      RayMask[square][d] = 0;
      for (int k = 0; k < length; ++k) RayMask[square][d] |= SquareBit(ray[k]);
      RayFirst[square][d] = ray[0];
      for (int k = 0; k < 8; ++k) RaySquares[square][d][k] = ray[k];
    }
    for (int type : {Queen, Rook, Bishop}) {
      SliderDirections& directions = SliderRays[type][square];
      directions = SliderDirections{};
      for (int i = 0; i < RayCountOf(type); ++i)
        if (RayFirst[square][RaysOf(type)[i]]) directions.Ray[directions.Count++] = static_cast<uint8_t>(RaysOf(type)[i]);
    }
    LinesMask[square] = 0;
    DiagonalsMask[square] = 0;
    PawnAttackMask[White][square] = 0;
    PawnAttackMask[Black][square] = 0;
    for (int d : StraightRays) LinesMask[square] |= RayMask[square][d];
    for (int d : DiagonalRays) {
      DiagonalsMask[square] |= RayMask[square][d];
      const int next = RayFirst[square][d];
      if (next) PawnAttackMask[next > square ? White : Black][square] |= SquareBit(next);
    }
    for (int type : {King, Knight}) {
      LeaperMask[type][square] = 0;
      for (int d = 0; d < DirectionTable[type].Count; ++d) {
        uint8_t ray[8] = {};  // a leaper's ray is one step long
        if (WalkRay(type, square, d, ray)) LeaperMask[type][square] |= SquareBit(ray[0]);
      }
    }
  }
}

// GenerateMoves(): the engine's only source of moves.
namespace {

// All the moves of side's piece on from, by the type on the board.
inline Move* PieceMoves(Move* out, int side, int from) {
  switch (Board[from] & 7) {
    case King:
      if (Board[from] & UnmovedFlag) out = CastlingMoves(out, side, from);
      return LeaperMoves(out, side, from, King);
    case Pawn:
      return PawnMoves(out, side, 1, from);
    case Queen:
    case Rook:
    case Bishop:
      return SliderMoves(out, side, from);
    case Knight:
      return LeaperMoves(out, side, from, Knight);
    default:
      return out;
  }
}

}  // namespace

namespace {

// The captures of side's king or knight on from: the enemy pieces among its
// targets, lowest square first, which is the table order of both.
inline Move* LeaperCaptures(Move* out, int type, int from, uint64_t enemies) {
  for (uint64_t targets = LeaperMask[type][from] & enemies; targets; targets &= targets - 1) {
    const int to = __builtin_ctzll(targets) + 1;
    *out++ = MakeMoveRecord(from, to, Capture, Board[to], 0, 1);
  }
  return out;
}

// The capture along queen direction D from square, if the first piece there
// is an enemy. The move is written either way and counted only when it is one,
// so that nothing branches on the board. With no piece on the ray the search
// below lands on square 64 or 1, which the blocker test then throws out.
template <int D>
inline Move* RayCapture(Move* out, int from, uint64_t enemies) {
  const uint64_t blockers = RayMask[from][D] & Occupied;
  const int at = RayRises[D] ? __builtin_ctzll(blockers | (uint64_t{1} << 63)) + 1 : 64 - __builtin_clzll(blockers | 1);
  *out = MakeMoveRecord(from, at, Capture, Board[at], 0, 1);
  return out + ((blockers & enemies & SquareBit(at)) != 0);
}

// The captures of side's queen, rook or bishop on from: per direction in table
// order, the first piece when it is an enemy.
inline Move* SliderCapturesOf(Move* out, int from, uint64_t enemies) {
  switch (Board[from] & 7) {
    case Queen:
      if (!((LinesMask[from] | DiagonalsMask[from]) & enemies)) return out;
      out = RayCapture<0>(out, from, enemies);
      out = RayCapture<1>(out, from, enemies);
      out = RayCapture<2>(out, from, enemies);
      out = RayCapture<3>(out, from, enemies);
      out = RayCapture<4>(out, from, enemies);
      out = RayCapture<5>(out, from, enemies);
      out = RayCapture<6>(out, from, enemies);
      return RayCapture<7>(out, from, enemies);
    case Rook:
      if (!(LinesMask[from] & enemies)) return out;
      out = RayCapture<1>(out, from, enemies);
      out = RayCapture<3>(out, from, enemies);
      out = RayCapture<4>(out, from, enemies);
      return RayCapture<6>(out, from, enemies);
    case Bishop:
      if (!(DiagonalsMask[from] & enemies)) return out;
      out = RayCapture<0>(out, from, enemies);
      out = RayCapture<2>(out, from, enemies);
      out = RayCapture<5>(out, from, enemies);
      return RayCapture<7>(out, from, enemies);
    default:
      return out;
  }
}

// The captures, en-passant captures and promotions of side's pawn on from; the
// full pawn routine runs only for a pawn that has something to take, an
// en-passant right or a promotion ahead.
inline Move* PawnTacticalMoves(Move* out, int side, int from, uint64_t enemies) {
  const int ahead = RankOf(from + PawnForward[side]);
  if ((PawnAttackMask[side][from] & enemies) || (Board[from] & (EpLeftFlag | EpRightFlag)) || ahead == 1 || ahead == 8)
    out = PawnMoves(out, side, 0, from);
  return out;
}

// GenerateMoves with allMoves 0: the same moves in the same order, found from
// the bits of the enemy pieces.
void GenerateCaptures(int side, MoveList& list) {
  uint64_t enemies = 0;
  for (int type = King; type <= Pawn; ++type) enemies |= PieceBits[BitsRow(1 - side, type)];
  Move* out = list.Moves;
  const PieceSlot* slots = PieceLists[side];
  if (slots[KingSlot].Type != 0) out = LeaperCaptures(out, King, slots[KingSlot].Square, enemies);
  for (int slot = 2; slot <= 6; ++slot)
    if (slots[slot].Type != 0) out = SliderCapturesOf(out, slots[slot].Square, enemies);
  for (int slot = 7; slot <= 8; ++slot)
    if (slots[slot].Type != 0) out = LeaperCaptures(out, Knight, slots[slot].Square, enemies);
  for (int slot = 9; slot <= SlotCount; ++slot) {
    if (slots[slot].Type == 0) continue;
    const int from = slots[slot].Square;
    switch (Board[from] & 7) {
      case Pawn:
        out = PawnTacticalMoves(out, side, from, enemies);
        break;
      case Queen:
      case Rook:
      case Bishop:
        out = SliderCapturesOf(out, from, enemies);
        break;
      case Knight:
        out = LeaperCaptures(out, Knight, from, enemies);
        break;
      default:
        break;
    }
  }
  const long count = out - list.Moves;
  list.Count = static_cast<uint8_t>(count > MaxMoves ? MaxMoves : count);
}

}  // namespace

void GenerateMoves(int side, int allMoves, MoveList& list) {
  if (!allMoves) {
    GenerateCaptures(side, list);
    return;
  }
  Move* out = list.Moves;
  const PieceSlot* slots = PieceLists[side];
  // Every used slot names the square of its piece, and slots 1..8 hold only
  // the pieces of their roles, so each piece kind has its own loop there;
  // pawns and promoted pieces share 9..16.
  if (slots[KingSlot].Type != 0) {
    const int from = slots[KingSlot].Square;
    if (Board[from] & UnmovedFlag) out = CastlingMoves(out, side, from);
    out = LeaperMoves(out, side, from, King);
  }
  for (int slot = 2; slot <= 6; ++slot)
    if (slots[slot].Type != 0) out = SliderMoves(out, side, slots[slot].Square);
  for (int slot = 7; slot <= 8; ++slot)
    if (slots[slot].Type != 0) {
      const int from = slots[slot].Square;
      out = LeaperMoves(out, side, from, Knight);
    }
  for (int slot = 9; slot <= SlotCount; ++slot)
    if (slots[slot].Type != 0) out = PieceMoves(out, side, slots[slot].Square);
  const long count = out - list.Moves;
  list.Count = static_cast<uint8_t>(count > MaxMoves ? MaxMoves : count);
}

// GeneratePieceMoves(): a slice of what GenerateMoves lists.
int GeneratePieceMoves(int side, int from, Move* out) {
  if (SlotOn[from] == 0 || !IsOwn(Board[from], side)) return 0;
  return static_cast<int>(PieceMoves(out, side, from) - out);
}

// MoveCountBound(): the most moves each piece kind can have, summed over the board.
int MoveCountBound(int side) {
  // A king: eight steps and two castlings; a pawn: at most twelve promotions
  // (three ways, four pieces), more than its six other moves could be.
  static constexpr int MostMoves[7] = {0, 10, 27, 14, 13, 8, 12};
  int bound = 0;
  for (int type = King; type <= Pawn; ++type)
    bound += MostMoves[type] * __builtin_popcountll(PieceBits[BitsRow(side, type)]);
  return bound;
}

// IsAttacked(): the check test. An enemy knight, king or pawn attacks from
// the squares it could step from; a rook, bishop or queen along a ray when it
// is the first piece there. Rays that hold no enemy slider of their kind are
// not looked along.
bool IsAttacked(int side, int square) {
  if (square == 0) square = PieceLists[side][KingSlot].Square;
  const uint64_t* enemy = &PieceBits[BitsRow(1 - side, NoPiece)];

  if ((LeaperMask[Knight][square] & enemy[Knight]) || (LeaperMask[King][square] & enemy[King]) ||
      (PawnAttackMask[side][square] & enemy[Pawn]))
    return true;

  const uint64_t alongLines = enemy[Rook] | enemy[Queen];
  if (alongLines & LinesMask[square])
    for (int d : StraightRays)
      if ((RayMask[square][d] & alongLines) && (SquareBit(FirstPiece(square, d)) & alongLines)) return true;

  const uint64_t alongDiagonals = enemy[Bishop] | enemy[Queen];
  if (alongDiagonals & DiagonalsMask[square])
    for (int d : DiagonalRays)
      if ((RayMask[square][d] & alongDiagonals) && (SquareBit(FirstPiece(square, d)) & alongDiagonals))
        return true;
  return false;
}

// MakeMove(): key, en-passant bookkeeping, then the pieces by Kind.
void MakeMove(const Move& move) {
  const int from = move.From;
  const int to = move.To;
  const uint8_t code = Board[from];
  const int colour = code > 128 ? Black : White;
  const int type = code & 7;
  const int enemy = 1 - colour;
  const uint8_t colourBit = static_cast<uint8_t>(colour * BlackFlag);

  const int row = type + 6 * colour;
  CurrentKey ^= ZobristTable[row][to] ^ ZobristTable[row][from] ^ ZobristSide;

  if (EpCountdown[0] | EpCountdown[1]) AgeEnPassantFlags();

  // Every kind empties From and fills To; castling and en passant touch two more
  // squares. The piece bits follow each board write: whatever stood on To
  // leaves its row (row 0 when To was empty), and so on.
  Occupied = (Occupied & ~SquareBit(from)) | SquareBit(to);
  PieceBits[BitsRow(Board[to])] &= ~SquareBit(to);
  const auto lift = [](int square) {
    PieceBits[BitsRow(Board[square])] &= ~SquareBit(square);
    Board[square] = 0;
  };
  const auto place = [](int square, uint8_t placed) {  // onto an empty square
    Board[square] = placed;
    PieceBits[BitsRow(placed)] |= SquareBit(square);
  };
  lift(from);

  // The slots of the mover and of whatever stood on To, before either moves.
  const int moverSlot = SlotOn[from];
  const int victimSlot = SlotOn[to];

  switch (move.Kind) {
    case Quiet:
    case DoublePush:
      place(to, static_cast<uint8_t>(type + colourBit));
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
      for (int k = 3; k <= 4; ++k) {
        PieceSlot& rook = PieceLists[colour][k];
        if (rook.Type != 0 && rook.Square == corner && !rookSlot) rookSlot = k;
      }
      MoveSlot(colour, Rook, rookSlot, corner, rookTo);
      break;
    }
    case Capture:
      place(to, static_cast<uint8_t>(type + colourBit));
      EmptySlot(enemy, victimSlot);
      MoveSlot(colour, type, moverSlot, from, to);
      break;
    case EnPassant: {
      const int victim = colour == White ? to - 8 : to + 8;
      place(to, static_cast<uint8_t>(type + colourBit));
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
        RemoveTerms(colour, slot.Type, from);
        slot.Square = static_cast<uint8_t>(to);
        slot.Type = move.Piece;
        AddTerms(colour, move.Piece, to);
      }
      break;
    default:
      break;
  }
}

// FindLegalMove(): for answers and book moves, which must be legal.
bool FindLegalMove(int side, int from, int to, int promotion, Move& move) {
  MoveList list;
  GenerateMoves(side, 1, list);
  PositionSnapshot snapshot;
  TakeSnapshot(snapshot);
  for (int i = 0; i < list.Count; ++i) {
    const Move& m = list.Moves[i];
    if (m.From != from || m.To != to) continue;
    if (promotion && !((m.Kind == Promotion || m.Kind == PromotionCapture) && m.Piece == promotion)) continue;
    MakeMove(m);
    const bool legal = !IsAttacked(side, 0);
    RestoreSnapshot(snapshot);
    if (legal) {
      move = m;
      return true;
    }
  }
  return false;
}

bool FindLegalMove(int side, const Move& wanted, Move& move) {
  const int promotion = wanted.Kind == Promotion || wanted.Kind == PromotionCapture ? wanted.Piece : 0;
  return FindLegalMove(side, wanted.From, wanted.To, promotion, move);
}

// Perft(): counts the leaves of the legal move tree with the search's own
// generate / make / attack-test / restore cycle.
uint64_t Perft(int depth, int side) {
  MoveList list;
  GenerateMoves(side, 1, list);
  PositionSnapshot snapshot;
  TakeSnapshot(snapshot);
  uint64_t nodes = 0;
  for (int i = 0; i < list.Count; ++i) {
    MakeMove(list.Moves[i]);
    if (!IsAttacked(side, 0)) nodes += depth <= 1 ? 1 : Perft(depth - 1, 1 - side);
    RestoreSnapshot(snapshot);
  }
  return nodes;
}
