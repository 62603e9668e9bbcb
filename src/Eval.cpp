// Eval: the static score of a position.
//
// The score is built from white's side: each colour's terms from its own point
// of view, white's minus black's, and the endgame rules then adjust that sum.
// Everything is read from the piece lists and the running sums over them that
// MakeMove keeps (EvalTerms); the board itself is never scanned.
#include "Eval.h"

#include "Vars/Vars.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

constexpr int MaxDistance = 14;          // the longest rank-plus-file distance on the board
constexpr int QueenNearKing = 5;         // per step the enemy queen is closer to the king
constexpr int RookOnSeventh = 50;        // with the enemy king shut in on its back rank
constexpr int BishopPair = 20;
constexpr int DoubledPawn = 8;           // times d x (d - 1) for d pawns on a file
constexpr int IsolatedPawn = 12;         // per pawn on a file with no friendly neighbours
constexpr int LoneKingDistance = 10;     // per step the bare king is away from the other king
constexpr int MatingMaterial = 1000;     // enough material to mate a bare king
constexpr int DrawDivisor = 10;          // damps endings that are hard to win

using CornerTable = std::array<uint8_t, 65>;


// One colour's pieces as the endgame rules need them.
struct Tally {
  int Pieces = 0;             // occupied slots, king included
  int Count[7] = {};          // by PieceType
  int BishopSquare = 0;       // the last bishop met in the walk
};

// MaxDistance minus the rank-plus-file distance between two squares, by
// square 1..64 each: how near they are (a table, for it is asked at nearly
// every evaluation).
struct NearnessTable {
  uint8_t Steps[65][65];

  constexpr NearnessTable() : Steps{} {
    for (int a = 1; a <= 64; ++a)
      for (int b = 1; b <= 64; ++b) {
        const int ranks = RankOf(a) - RankOf(b);
        const int files = FileOf(a) - FileOf(b);
        Steps[a][b] = static_cast<uint8_t>(MaxDistance - (ranks < 0 ? -ranks : ranks) - (files < 0 ? -files : files));
      }
  }
};

constexpr NearnessTable Nearness;

// Colour's terms from its own point of view: material and tables, development,
// rook on the seventh, king safety against the enemy queen; also the number of
// occupied slots. The sums over the slots come from the running terms, which
// hold exactly what a walk over slots 1..16 would add up.
template <int Colour>
int32_t ScoreSide(const Position& pos, int& pieces) {
  constexpr int Enemy = 1 - Colour;
  constexpr int BackRank = Colour == White ? 1 : 8;
  constexpr uint64_t SeventhRank = RankBits(Colour == White ? 7 : 2);
  const PieceSlot* slots = pos.PieceLists[Colour];
  const PieceSlot* enemy = pos.PieceLists[Enemy];
  const int ownKing = slots[KingSlot].Square;
  const int enemyKing = enemy[KingSlot].Square;
  // Only the enemy's first queen slot counts as a threat to the king.
  const bool enemyQueen = enemy[QueenSlot].Type != NoPiece;

  int32_t score = pos.Terms.Material[Colour];
  if (slots[KingSlot].Type != NoPiece) score += KingSquareValue.Value[Colour][enemyQueen ? 1 : 0][ownKing];
  if (enemyQueen) score -= QueenNearKing * Nearness.Steps[enemy[QueenSlot].Square][ownKing];
  // Counted and then kept or dropped, not branched on: whether the enemy king
  // stands on its back rank changes from move to move.
  const int rooksOnSeventh = __builtin_popcountll(pos.Terms.Bits[Colour][RookBits] & SeventhRank);
  score += RookOnSeventh * (RankOf(enemyKing) == 9 - BackRank ? rooksOnSeventh : 0);

  // Minor pieces still at home hold up development.
  score -= pos.Terms.Development[Colour];

  score += BishopPair * ((slots[FirstBishopSlot].Type != NoPiece) & (slots[LastBishopSlot].Type != NoPiece));
  pieces = pos.Terms.Pieces[Colour];
  // A bare king wants the enemy king far away.
  if (pieces == 1) score -= LoneKingDistance * Nearness.Steps[enemyKing][ownKing];
  return score;
}

// The piece counts of colour by type and its last bishop in slot order, for the
// endgame rules, which only few pieces bring into play. The walk ends at the
// last occupied slot: the rules count pieces, which stand in the first slots of
// an ending (king, rook, a pawn or two).
Tally TallyOf(const Position& pos, int colour, int pieces) {
  Tally tally;
  tally.Pieces = pieces;
  const PieceSlot* slots = pos.PieceLists[colour];
  for (int k = 1, found = 0; k <= SlotCount && found < pieces; ++k) {
    const int type = slots[k].Type;
    if (type == NoPiece) continue;
    ++found;
    ++tally.Count[type];
    if (type == Bishop) tally.BishopSquare = slots[k].Square;
  }
  return tally;
}

// The files (bit f - 1 for file f) that hold any of the squares.
constexpr unsigned FileSet(uint64_t squares) {
  squares |= squares >> 32;
  squares |= squares >> 16;
  squares |= squares >> 8;
  return static_cast<unsigned>(squares & 0xFF);
}

// All squares of the files in a file set.
constexpr uint64_t FilesSquares(unsigned files) { return files * FileBits(1); }

// The squares below, and above, each of the squares on its file, itself excluded.
constexpr uint64_t Below(uint64_t squares) {
  squares >>= 8;
  squares |= squares >> 8;
  squares |= squares >> 16;
  return squares | squares >> 32;
}
constexpr uint64_t Above(uint64_t squares) {
  squares <<= 8;
  squares |= squares << 8;
  squares |= squares << 16;
  return squares | squares << 32;
}

// The squares on the files either side of the squares, on the same ranks.
constexpr uint64_t Beside(uint64_t squares) {
  return ((squares << 1) & ~FileBits(1)) | ((squares >> 1) & ~FileBits(8));
}

// Colour's cost of doubled and isolated pawns, as a positive number: d pawns on
// a file cost 8 x d x (d - 1), which is 16 for each pair of them; each pawn
// on a file without own pawns on the files beside it costs 12.
int32_t PawnShapeCost(uint64_t pawns) {
  int pairs = 0;
  for (int ranks = 1; ranks <= 7; ++ranks) pairs += __builtin_popcountll(pawns & (pawns >> 8 * ranks));
  const unsigned files = FileSet(pawns);
  const unsigned alone = files & ~((files << 1) | (files >> 1));
  return 2 * DoubledPawn * pairs + IsolatedPawn * __builtin_popcountll(pawns & FilesSquares(alone));
}

// The sum of PassedPawnBonus over the pawns, by the rank counted from colour's side.
template <int Colour>
int32_t PassedBonusOf(uint64_t passed) {
  int32_t bonus = 0;
  for (; passed; passed &= passed - 1) {
    const int rank = RankOf(__builtin_ctzll(passed) + 1);
    bonus += PassedPawnBonus[Colour == White ? rank : 9 - rank];
  }
  return bonus;
}

}  // namespace

// PawnStructure(): each colour's front pawn of a file (white's highest, black's
// lowest) is passed unless the enemy's front pawn of a file beside it stands
// strictly ahead of it; enemy pawns on its own file and behind the enemy's
// front pawns do not count. Out of line, like ApplyEndgameRules: both run at
// few evaluations, and in line their registers would be saved and restored at
// every one.
[[gnu::noinline]] int32_t PawnStructure(uint64_t white, uint64_t black) {
  const uint64_t whiteFront = white & ~Below(white);
  const uint64_t blackFront = black & ~Above(black);
  const uint64_t whitePassed = whiteFront & ~Beside(Below(blackFront));
  const uint64_t blackPassed = blackFront & ~Beside(Above(whiteFront));
  return PawnShapeCost(black) - PawnShapeCost(white) + PassedBonusOf<White>(whitePassed) -
         PassedBonusOf<Black>(blackPassed);
}

namespace {

// The mix of two pawn placements: its top PawnCacheBits pick the entry, the
// rest is kept in it. Both products are by odd numbers, so for one white
// placement each black placement has its own mix.
constexpr uint64_t PawnMix(uint64_t white, uint64_t black) {
  return black * 0xC2B2AE3D27D4EB4Full ^ white * 0x9E3779B97F4A7C15ull;
}

template <typename Cache>
auto& PawnEntryOf(Cache& cache, uint64_t mix) {
  return cache.Entries[mix >> (64 - PawnCacheBits)];
}

constexpr int32_t PawnScoreBias = 1 << (PawnScoreBits - 1);

// Whether the entry holds these placements, whose mix is mix.
bool Holds(const PawnEntry& entry, uint64_t white, uint64_t mix) {
  return entry.White == white && (entry.MixAndScore ^ mix << PawnScoreBits) >> PawnScoreBits == 0;
}

int32_t ScoreOf(const PawnEntry& entry) {
  return static_cast<int32_t>(entry.MixAndScore & ((1u << PawnScoreBits) - 1)) - PawnScoreBias;
}

// The bonus of the side with material against a bare king: mating material,
// and a pull of the bare king toward a corner it can be mated in. Sets draw
// when that side has only a minor piece or two knights.
int32_t AgainstBareKing(const Tally& strong, int bareKing, const CornerTable& heavyCorner, bool& draw) {
  const int* count = strong.Count;
  const bool heavy = count[Queen] > 0 || count[Rook] > 0;
  const bool knightBishop = count[Knight] > 0 && count[Bishop] > 0;
  const bool bishops = count[Bishop] >= 2;

  int32_t bonus = 0;
  if (heavy || knightBishop || bishops) bonus += MatingMaterial;
  if (heavy) bonus += heavyCorner[bareKing];
  // Bishop and knight mate only in a corner of the bishop's colour.
  if (knightBishop) {
    const CornerTable& corner = SquareColourTable[strong.BishopSquare] == 1 ? DarkCornerTable : LightCornerTable;
    bonus += 2 * corner[bareKing];
  }
  if (bishops) bonus += heavyCorner[bareKing];

  draw = (strong.Pieces == 2 && (count[Knight] > 0 || count[Bishop] > 0)) ||
         (strong.Pieces == 3 && count[Knight] >= 2);
  return bonus;
}

// Whether the side has a bishop or a knight.
bool HasMinor(const Tally& side) { return side.Count[Bishop] > 0 || side.Count[Knight] > 0; }

// Whether the side has a queen, a rook or a pawn.
bool HasHeavyOrPawn(const Tally& side) {
  return side.Count[Queen] > 0 || side.Count[Rook] > 0 || side.Count[Pawn] > 0;
}

int32_t ApplyEndgameRules(const Position& pos, int32_t score, int whitePieces, int blackPieces);

}  // namespace

// PrefetchPawnEntry(): a hint only; the entry is neither read nor written.
void PrefetchPawnEntry(const Position& pos, const PawnCacheTable& cache) {
  __builtin_prefetch(&PawnEntryOf(cache, PawnMix(pos.Terms.Bits[White][PawnBits], pos.Terms.Bits[Black][PawnBits])));
}

namespace {

// The endgame rules need at most three pieces on a side, and change only a
// bare king's score, one piece against one and three against two: the other
// counts (a rook ending's pawns fall off one by one into three against four)
// make no call. A side with no piece at all meets no rule.
bool RulesMayApply(int whitePieces, int blackPieces) {
  return (whitePieces <= 3 || blackPieces <= 3) &&
         (whitePieces + blackPieces <= 5 || whitePieces == 1 || blackPieces == 1) && whitePieces != 0 &&
         blackPieces != 0;
}

// The score kept inside the full window and turned to the side asked for.
int32_t Finish(int32_t score, int side) {
  if (score > Infinity) score = Infinity;
  if (score < -Infinity) score = -Infinity;
  return side == White ? score : -score;
}

// Evaluate's rare part: a pawn placement not in the cache, or an ending the
// rules may score. Apart, so that the common path calls nothing and keeps
// its values in registers that need no saving.
[[gnu::noinline]] int32_t EvaluateRest(const Position& pos, int side, PawnEntry& entry, uint64_t mix, int32_t score) {
  const int whitePieces = pos.Terms.Pieces[White];
  const int blackPieces = pos.Terms.Pieces[Black];
  const uint64_t white = pos.Terms.Bits[White][PawnBits];
  if (Holds(entry, white, mix)) {
    score += ScoreOf(entry);
  } else {
    const int32_t pawns = PawnStructure(white, pos.Terms.Bits[Black][PawnBits]);
    // Eight pawns a side score far inside the field; a score outside it is
    // never kept.
    if (pawns >= -PawnScoreBias && pawns < PawnScoreBias)
      entry = PawnEntry{white, mix << PawnScoreBits | static_cast<uint64_t>(pawns + PawnScoreBias)};
    score += pawns;
  }
  if (RulesMayApply(whitePieces, blackPieces)) score = ApplyEndgameRules(pos, score, whitePieces, blackPieces);
  return Finish(score, side);
}

}  // namespace

int32_t Evaluate(const Position& pos, int side, PawnCacheTable& cache) {
  int whitePieces;
  int blackPieces;

  // 1. Both sides: material, tables, development, king terms.
  const int32_t score = ScoreSide<White>(pos, whitePieces) - ScoreSide<Black>(pos, blackPieces);

  // 2. Pawn structure: doubled, isolated and passed pawns, from the cache.
  const uint64_t white = pos.Terms.Bits[White][PawnBits];
  const uint64_t mix = PawnMix(white, pos.Terms.Bits[Black][PawnBits]);
  PawnEntry& entry = PawnEntryOf(cache, mix);

  if (!Holds(entry, white, mix) || RulesMayApply(whitePieces, blackPieces))
    return EvaluateRest(pos, side, entry, mix, score);

  // 3. Keep the score inside the full window and turn it to the side asked for.
  return Finish(score + ScoreOf(entry), side);
}

namespace {

// The endgame rules, in order, on the sum of the other terms.
[[gnu::noinline]] int32_t ApplyEndgameRules(const Position& pos, int32_t score, int whitePieces, int blackPieces) {
  const Tally white = TallyOf(pos, White, whitePieces);
  const Tally black = TallyOf(pos, Black, blackPieces);
  const int whiteKing = pos.PieceLists[White][KingSlot].Square;
  const int blackKing = pos.PieceLists[Black][KingSlot].Square;

  // A bare king: the other side's mating bonus, or a draw.
  if (white.Pieces == 1) {
    bool draw = false;
    score -= AgainstBareKing(black, whiteKing, DarkCornerTable, draw);
    if (draw) score = 0;
  }
  if (black.Pieces == 1) {
    bool draw = false;
    score += AgainstBareKing(white, blackKing, LightCornerTable, draw);
    if (draw) score = 0;
  }

  // One piece each: minor against minor and rook against rook are drawn,
  // rook against minor is hard to win.
  if (white.Pieces == 2 && black.Pieces == 2) {
    const bool whiteRook = white.Count[Rook] > 0;
    const bool blackRook = black.Count[Rook] > 0;
    if (HasMinor(white) && HasMinor(black)) score = 0;
    if (whiteRook && blackRook) score = 0;
    if ((whiteRook && HasMinor(black)) || (blackRook && HasMinor(white))) score /= DrawDivisor;
  }

  // Three pieces against two with no queen, rook or pawn on the board
  // (two minors against one) is hard to win.
  const bool threeAgainstTwo =
      (white.Pieces == 3 && black.Pieces == 2) || (white.Pieces == 2 && black.Pieces == 3);
  if (threeAgainstTwo && !HasHeavyOrPawn(white) && !HasHeavyOrPawn(black)) score /= DrawDivisor;

  return score;
}

}  // namespace

}  // inline namespace TARNWICK_NAMESPACE
