// Vars: the position's check of itself (Position::Fault).
//
// Compiled without the sanitizers' instrumentation (CMakeLists.txt): the
// checking builds run it after every move and every restore, where it would
// otherwise take most of their time. It only reads the position, and only at
// indices it has checked first.
#include "Vars/Vars.h"

#include "Vars/Position.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline namespace TARNWICK_NAMESPACE {

namespace {

constexpr const char* ColourNames[2] = {"white", "black"};
constexpr const char* TypeNames[7] = {"nothing", "king", "queen", "rook", "bishop", "knight", "pawn"};

// Fault's sentence, printf-style.
[[gnu::format(printf, 1, 2)]] std::string Sentence(const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The PieceType each slot's role allows: its own kind up to the knights, any
// but a king in the pawn slots (NoPiece here).
constexpr auto SlotRoles = [] {
  std::array<uint8_t, SlotCount + 1> roles{};
  roles[KingSlot] = King;
  roles[QueenSlot] = Queen;
  for (int slot = FirstRookSlot; slot <= LastRookSlot; ++slot) roles[slot] = Rook;
  for (int slot = FirstBishopSlot; slot <= LastBishopSlot; ++slot) roles[slot] = Bishop;
  for (int slot = FirstKnightSlot; slot <= LastKnightSlot; ++slot) roles[slot] = Knight;
  return roles;
}();

// The squares on which each board code may stand: any square for an empty
// one, ranks 2 to 7 for a pawn, anywhere for the other pieces; a right narrows
// that to where it can be held (an unmoved king on its home square, an unmoved
// rook in a corner, an unmoved pawn on its second rank; only pawns take en
// passant); none for a code that no piece has.
constexpr auto SquaresOfCode = [] {
  std::array<uint64_t, 256> squares{};
  squares[0] = ~uint64_t{0};
  for (int colour = White; colour <= Black; ++colour) {
    const int home = colour == White ? 1 : 8;
    const int second = colour == White ? 2 : 7;
    for (int type = King; type <= Pawn; ++type) {
      const int code = type + colour * BlackFlag;
      const uint64_t anywhere = type == Pawn ? ~(RankBits(1) | RankBits(8)) : ~uint64_t{0};
      squares[code] = anywhere;
      if (type == Pawn) {
        for (int flags : {+EpLeftFlag, +EpRightFlag, EpLeftFlag | EpRightFlag}) squares[code | flags] = anywhere;
        squares[code | UnmovedFlag] = RankBits(second);
      }
      if (type == King) squares[code | UnmovedFlag] = SquareBit(SquareAt(home, 5));
      if (type == Rook) squares[code | UnmovedFlag] = SquareBit(SquareAt(home, 1)) | SquareBit(SquareAt(home, 8));
    }
  }
  return squares;
}();

// The first square whose SlotOn entry names no slot of the piece there that
// names that square back.
int StraySlotOn(const Position& pos) {
  for (int square = 1; square <= 64; ++square) {
    const int slot = pos.SlotOn[square];
    if (slot == 0) continue;
    if (slot > SlotCount || TypeOf(pos.Board[square]) == NoPiece) return square;
    const PieceSlot& piece = pos.PieceLists[IsBlackCode(pos.Board[square]) ? Black : White][slot];
    if (piece.Type == NoPiece || piece.Square != square) return square;
  }
  return 0;
}

// The first row of PieceBits that differs from a count of the board, with the count.
std::string PieceBitsFault(const Position& pos) {
  uint64_t count[16] = {};
  for (int square = 1; square <= 64; ++square) count[BitsRow(pos.Board[square])] |= SquareBit(square);
  for (int row = 1; row < 16; ++row)  // row 0, the empty squares, is not kept
    if (pos.PieceBits[row] != count[row])
      return Sentence("PieceBits[%d] is %016" PRIx64 ", a recount gives %016" PRIx64, row, pos.PieceBits[row], count[row]);
  return {};
}

}  // namespace

// Fault(): one walk over the slots, which checks each against the
// board and SlotOn and sums the terms, then one over the squares, which checks
// the codes and counts the rest. It runs after every move and restore of the
// checking builds: the walks keep their sums in registers (no array indexed by
// what they read), and the sentences are written only for a fault.
std::string Position::Fault(std::optional<PositionKey> expectedKey) const {
  EvalTerms terms{};
  int slotted = 0;
  for (int colour = 0; colour < 2; ++colour) {
    const char* name = ColourNames[colour];
    int32_t material = 0;
    uint64_t rooks = 0, pawns = 0;
    int pieces = 0, development = 0;
    for (int slot = 1; slot <= SlotCount; ++slot) {
      const PieceSlot& piece = PieceLists[colour][slot];
      const int type = piece.Type;
      if (type == NoPiece) continue;
      if (type > Pawn) return Sentence("%s slot %d holds type %d, which is no piece", name, slot, type);
      if (SlotRoles[slot] != NoPiece ? type != SlotRoles[slot] : type == King)
        return Sentence("%s slot %d holds a %s, which is not of its role", name, slot, TypeNames[type]);
      const int square = piece.Square;
      if (square < 1 || square > 64)
        return Sentence("%s slot %d names square %d, which is off the board", name, slot, square);
      const uint8_t code = Board[square];
      if (TypeOf(code) != type || static_cast<int>(IsBlackCode(code)) != colour)
        return Sentence("%s slot %d (%s) names %s, which holds code %d", name, slot, TypeNames[type],
                     SquareNames[square], code);
      if (SlotOn[square] != slot)
        return Sentence("SlotOn[%s] is %d, not %s slot %d, which names it", SquareNames[square], SlotOn[square], name,
                     slot);
      material += MaterialValue[colour][type][square];
      rooks |= type == Rook ? SquareBit(square) : 0;
      pawns |= type == Pawn ? SquareBit(square) : 0;
      ++pieces;
      development += HomeCost[colour][slot][square];
    }
    terms.Material[colour] = material;
    terms.Bits[colour][RookBits] = rooks;
    terms.Bits[colour][PawnBits] = pawns;
    terms.Pieces[colour] = static_cast<uint8_t>(pieces);
    terms.Development[colour] = static_cast<int16_t>(development);
    slotted += pieces;
  }

  uint64_t occupied = 0;
  uint64_t unkept = 0;   // pieces missing from their PieceBits row
  uint64_t flagged = 0;  // pawns that may take en passant
  int named = 0;         // squares whose SlotOn names a slot
  for (int square = 1; square <= 64; ++square) {
    const uint8_t code = Board[square];
    const uint64_t bit = SquareBit(square);
    if (!(SquaresOfCode[code] & bit))
      return Sentence("%s holds code %d, which no piece there has", SquareNames[square], code);
    // Without branches: what stands on a square is as good as random.
    const uint64_t piece = code != 0 ? bit : 0;
    occupied |= piece;
    unkept |= piece & ~PieceBits[BitsRow(code)];
    flagged |= (code & (EpLeftFlag | EpRightFlag)) != 0 ? piece : 0;
    named += SlotOn[square] != 0;
  }
  // Each slot named its square back, so any more entries are strays.
  if (named != slotted) {
    const int square = StraySlotOn(*this);
    return Sentence("SlotOn[%s] is %d, but no slot of the piece there names %s", SquareNames[square], SlotOn[square],
                 SquareNames[square]);
  }
  if (Occupied != occupied)
    return Sentence("Occupied is %016" PRIx64 ", a recount gives %016" PRIx64, Occupied, occupied);
  // Every piece is in its row; the rows hold no more squares than there are pieces.
  int kept = 0;
  for (int row = 1; row < 16; ++row) kept += __builtin_popcountll(PieceBits[row]);
  if (unkept != 0 || kept != __builtin_popcountll(occupied)) return PieceBitsFault(*this);

  for (int colour = 0; colour < 2; ++colour) {
    const char* name = ColourNames[colour];
    const int kings = __builtin_popcountll(PieceBits[BitsRow(colour, King)]);
    const int inSlot = PieceLists[colour][KingSlot].Type == King;
    if (kings != inSlot) return Sentence("%s has %d kings on the board and %d in its king slot", name, kings, inSlot);
    // The flags were given by the enemy's double step: they go when its countdown ends.
    if (EpCountdown[colour] > 2) return Sentence("EpCountdown[%s] is %d", name, EpCountdown[colour]);
    if ((flagged & PieceBits[BitsRow(1 - colour, Pawn)]) && EpCountdown[colour] == 0)
      return Sentence("a %s pawn may take en passant while EpCountdown[%s] is 0", ColourNames[1 - colour], name);
  }

  for (int colour = 0; colour < 2; ++colour) {
    const char* name = ColourNames[colour];
    if (Terms.Material[colour] != terms.Material[colour])
      return Sentence("Terms.Material[%s] is %d, a recount gives %d", name, Terms.Material[colour],
                   terms.Material[colour]);
    for (int row : {RookBits, PawnBits})  // the third row is scratch
      if (Terms.Bits[colour][row] != terms.Bits[colour][row])
        return Sentence("Terms.Bits[%s][%d] is %016" PRIx64 ", a recount gives %016" PRIx64, name, row,
                     Terms.Bits[colour][row], terms.Bits[colour][row]);
    if (Terms.Pieces[colour] != terms.Pieces[colour])
      return Sentence("Terms.Pieces[%s] is %d, a recount gives %d", name, Terms.Pieces[colour], terms.Pieces[colour]);
    if (Terms.Development[colour] != terms.Development[colour])
      return Sentence("Terms.Development[%s] is %d, a recount gives %d", name, Terms.Development[colour],
                   terms.Development[colour]);
  }

  if (expectedKey && CurrentKey != *expectedKey)
    return Sentence("CurrentKey is %016" PRIx64 ", not %016" PRIx64, CurrentKey, *expectedKey);
  return {};
}

// AssertWhole(): after MakeMove and RestoreSnapshot, in the builds that check.
void Position::AssertWhole(std::optional<PositionKey> expectedKey) const {
  const std::string fault = Fault(expectedKey);
  if (fault.empty()) return;
  std::fprintf(stderr, "tarnwick: the position is not whole: %s\n", fault.c_str());
  std::abort();
}

}  // inline namespace TARNWICK_NAMESPACE
