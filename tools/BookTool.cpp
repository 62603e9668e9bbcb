// tarnwick-book: builds opening books for the engine from PGN files and opening
// catalogues, checks book files and lists what a book holds after given moves.
//
// Exit status: 0 done, 1 the input or the book is at fault, 2 the command line is.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "BookMaker.h"
#include "Main.h"

using namespace BookMaker;

namespace {

// These values travel from the command functions through Run to main, which returns them as the
// process's exit status.
constexpr int Done = 0;
constexpr int Faulty = 1;
constexpr int Usage = 2;

const char* const MainHelp =
    "tarnwick-book: makes, checks and lists opening books for the Tarnwick engine.\n"
    "\n"
    "  tarnwick-book build [--unique] [--limit N] [--plies N] OUT INPUT...\n"
    "  tarnwick-book check FILE\n"
    "  tarnwick-book show FILE [MOVE...]\n"
    "\n"
    "'tarnwick-book COMMAND --help' tells more about each command.\n"
    "The engine reads its book from Tarnwick.bok in its working directory.\n";

// The figures 27032, 50 and 25 are written out here, while Build checks its options against
// BookLineCount and BookLineMoves. A change to those constants has to be carried into this text by
// hand.
const char* const BuildHelp =
    "tarnwick-book build [--unique] [--limit N] [--plies N] OUT INPUT...\n"
    "\n"
    "Writes the book file OUT (27032 records of 101 bytes) from the opening lines of\n"
    "the INPUT files, '-' for standard input:\n"
    "  - PGN files: the main line of every game (tags, comments, variations, NAGs,\n"
    "    move numbers and results are passed over);\n"
    "  - opening catalogues: entries of a code, a quoted name and moves up to a '*',\n"
    "    lines starting with '#' being comments.\n"
    "Files named *.pgn or *.eco are read as such; others by their first lines.\n"
    "\n"
    "Moves are in standard algebraic notation. A line holding a move that is not\n"
    "legal, ambiguous or no move at all is reported with file and line number and\n"
    "skipped. A move here is one side's (a ply), as in the book's records: a line\n"
    "keeps its first 50 moves, 25 by each side; later ones are not read. Lines are\n"
    "written sorted by their moves, repeated lines as often as they were read\n"
    "(the engine then plays their moves more often).\n"
    "\n"
    "  --unique    write every line once\n"
    "  --limit N   keep at most N lines (1 to 27032), the most frequent first;\n"
    "              without it, more lines than the book holds is an error\n"
    "  --plies N   keep only the first N moves of every line (1 to 50; 16 is eight\n"
    "              by each side); later ones are not read. Games that part after\n"
    "              them then count as one line: '--plies 16 --limit 5000' keeps\n"
    "              the 5000 most frequent 16-move openings\n"
    "\n"
    "Memory grows with the number of distinct lines, not of games: each is held\n"
    "once with how often it was read, in about 40 bytes and 2 a move (a million\n"
    "distinct lines of 50 moves: 140 MB). Games of a big database mostly part\n"
    "somewhere, so nearly every full line is distinct; --plies N bounds what is\n"
    "held by the distinct openings of N moves.\n"
    "On a terminal, the games read and lines kept so far show on standard error.\n";

const char* const CheckHelp =
    "tarnwick-book check FILE\n"
    "\n"
    "Checks a book file: its size, the length of every record, that empty records\n"
    "stand only at the end, that lines sharing a beginning stand together, and that\n"
    "every move is legal in its position. Prints a summary, or the first fault and\n"
    "exits with status 1.\n";

const char* const ShowHelp =
    "tarnwick-book show FILE [MOVE...]\n"
    "\n"
    "Lists the moves the book continues with after the given moves from the start\n"
    "position (UCI notation like e2e4, or algebraic like e4), with the number of\n"
    "lines going on with each: the engine plays each with that weight.\n";

// The bare word "help" counts too, so "check help" prints the help; a file of that name has to be
// given as "./help". In Build the bare word is taken as a file name before this test is reached.
bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

// Reports on standard error and hands back the status, so that a caller can end with "return
// Fail(...)" in one statement.
int Fail(const std::string& message, int status = Faulty) {
  std::fprintf(stderr, "tarnwick-book: %s\n", message.c_str());
  return status;
}

int UsageError(const std::string& message, const char* help) {
  std::fprintf(stderr, "tarnwick-book: %s\n\n%s", message.c_str(), help);
  return Usage;
}

// A whole number from 1 to most, digits only.
bool ParseCount(const std::string& text, long most, long& value) {
  // Nine digits at most keep std::stol from throwing: 999999999 still fits a 32-bit long. Signs,
  // spaces and the empty text are refused here as well. Leading zeros pass within the nine digits,
  // so "016" is 16. When the number is out of range, value has been set all the same and only the
  // result tells.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stol(text);
  return value >= 1 && value <= most;
}

// A long build's progress on a terminal: one status line on standard error,
// redrawn in place about once a second. Nothing at all when standard error is a
// file or a pipe, where it would only fill a log.
class Progress {
 public:
  // The first drawing is due a full interval after construction, so a build that ends sooner shows
  // no status line and End has nothing to finish.
  Progress() : enabled_(isatty(2) == 1), next_(Clock::now() + Interval) {}

  // After each line read; looks at the clock only every so many lines.
  void Tick(const BookBuilder& builder) {
    // The mask works because CheckEvery is a power of two: with 1023 the low ten bits are zero at
    // ticks 1024, 2048 and so on, and the clock is read only then. The rhythm also survives the
    // wrap of the unsigned counter.
    if (!enabled_ || (++ticks_ & (CheckEvery - 1)) != 0) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    // Counted from now rather than from the time that was due, so a long pause is not followed by
    // a burst of redraws.
    next_ = now + Interval;
    Draw(builder);
  }
  // Before a diagnostic, so that it does not run into the status line.
  void Clear() {
    // Overwrites the line with as many blanks as it was wide and returns to its start. drawn_
    // stays set, so End still prints the last figures when a diagnostic has wiped the line.
    if (width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    width_ = 0;
  }
  // When reading ends: the last figures, and the line ended.
  void End(const BookBuilder& builder) {
    if (!drawn_) return;
    Draw(builder);
    std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration Interval = std::chrono::seconds(1);
  static constexpr unsigned CheckEvery = 1024;

  void Draw(const BookBuilder& builder) {
    // The count from fprintf includes the leading carriage return, which takes no column, hence
    // the 1 taken off.
    const int width = std::fprintf(stderr, "\r%ld games read, %ld lines kept, %zu distinct", builder.Counts().Read,
                                   builder.Stored(), builder.Distinct()) - 1;
    // A shorter line leaves the tail of the longer one on the screen. If 50 columns were used and
    // 47 are now, three blanks cover the rest.
    if (width < width_) std::fprintf(stderr, "%*s", width_ - width, "");
    std::fflush(stderr);
    width_ = std::max(width, width_);
    drawn_ = true;
  }

  const bool enabled_;
  Clock::time_point next_;
  unsigned ticks_ = 0;
  int width_ = 0;  // of the status line on the screen, 0 when there is none
  // Set from the first drawing until End, and not reset by Clear, unlike width_.
  bool drawn_ = false;
};

int Build(const std::vector<std::string>& args) {
  BuildOptions options;
  int plies = BookLineMoves;
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // File names are sorted out first: "-" is standard input, not an option, and after "--"
    // everything is a name, even one starting with a dash.
    if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (IsHelp(arg)) {
      std::fputs(BuildHelp, stdout);
      return Done;
    } else if (arg == "--unique") {
      options.Unique = true;
    } else if (arg == "--limit" || arg.rfind("--limit=", 0) == 0 || arg == "--plies" || arg.rfind("--plies=", 0) == 0) {
      // Both names are seven characters long, so one cut serves for both. In "--plies=16" the
      // value starts at index 8, after the equals sign; "--limit=" yields an empty value, which
      // ParseCount refuses.
      const std::string name = arg.substr(0, 7);
      std::string value;
      if (arg == name) {
        if (i + 1 == args.size()) return UsageError(name + " needs a number", BuildHelp);
        // The next argument is consumed whatever it looks like: "--limit --unique" complains that
        // "--unique" is no number instead of setting both options.
        value = args[++i];
      } else {
        value = arg.substr(8);
      }
      const long most = name == "--limit" ? BookLineCount : BookLineMoves;
      long number = 0;
      if (!ParseCount(value, most, number))
        return UsageError(name + " takes a number from 1 to " + std::to_string(most) + ", not '" + Printable(value) + "'",
                          BuildHelp);
      if (name == "--limit")
        options.Limit = number;
      else
        plies = static_cast<int>(number);
    } else {
      return UsageError("unknown option '" + Printable(arg) + "'", BuildHelp);
    }
  }
  // The first name is the output and the rest are inputs, whatever options stand between them.
  if (files.size() < 2) return UsageError("build needs an output file and at least one input", BuildHelp);
  const std::string output = files[0];
  if (output == "-") return UsageError("the book cannot go to standard output", BuildHelp);
  files.erase(files.begin());

  // Declared before the builder because the builder's message handler refers to it: it must
  // outlive the builder.
  Progress progress;
  BookBuilder builder(
      [&progress](const std::string& message) {
        progress.Clear();
        std::fprintf(stderr, "%s\n", message.c_str());
      },
      plies);
  std::string error;
  // The first file that fails ends the build before WriteBook is reached. Rejected lines are
  // another matter: they are counted in the summary and do not stop the build.
  for (const std::string& file : files) {
    if (!builder.AddFile(file, error, [&] { progress.Tick(builder); })) {
      // Ends the status line first, so that the error starts on a line of its own.
      progress.End(builder);
      return Fail(error);
    }
  }
  // Comes before Finish and WriteBook, whose errors would otherwise run into the status line.
  progress.End(builder);

  std::vector<BookLine> image;
  BuildSummary summary;
  if (!builder.Finish(options, image, summary, error)) return Fail(error);
  if (!WriteBook(output, image, error)) return Fail(error);

  const auto reason = [&](Rejection r) { return summary.ByReason[static_cast<int>(r)]; };
  std::printf("lines read:           %ld\n", summary.Read);
  std::printf("kept:                 %ld\n", summary.Kept);
  std::printf("rejected:             %ld (illegal %ld, ambiguous %ld, not a move %ld, other %ld)\n",
              summary.Rejected, reason(Rejection::Illegal), reason(Rejection::Ambiguous),
              reason(Rejection::NotAMove), reason(Rejection::Other));
  std::printf("without moves:        %ld\n", summary.Empty);
  // The label is put together first and then padded to 22 columns, the width of the fixed labels
  // around it: "cut to 16 moves:" has 16 characters and gets 6 blanks.
  if (summary.Shortened)
    std::printf("%-22s%ld\n", ("cut to " + std::to_string(plies) + (plies == 1 ? " move:" : " moves:")).c_str(),
                summary.Shortened);
  if (options.Unique) std::printf("repeats dropped:      %ld\n", summary.Duplicates);
  if (options.Limit) std::printf("over the limit:       %ld\n", summary.OverLimit);
  std::printf("longest line:         %d moves\n", summary.Longest);
  std::printf("distinct first moves: %d\n", summary.DistinctFirstMoves);
  std::printf("written:              %s, %ld of %d records used\n", output.c_str(), summary.Kept, BookLineCount);
  return Done;
}

int Check(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      std::fputs(CheckHelp, stdout);
      return Done;
    }
  }
  if (args.size() != 1) return UsageError("check takes one book file", CheckHelp);
  std::vector<BookLine> image;
  std::string error;
  if (!ReadBook(args[0], true, image, error)) return Fail(error);
  CheckSummary summary;
  if (!CheckBook(image, summary, error)) return Fail(args[0] + ": " + error);
  std::printf("%s: sound\n", args[0].c_str());
  std::printf("lines:                %d (%d repeating the line before)\n", summary.Lines, summary.RepeatedLines);
  std::printf("empty records:        %d\n", summary.EmptyRecords);
  std::printf("longest line:         %d moves\n", summary.Longest);
  std::printf("distinct first moves: %d\n", summary.DistinctFirstMoves);
  return Done;
}

int Show(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      std::fputs(ShowHelp, stdout);
      return Done;
    }
  }
  if (args.empty()) return UsageError("show needs a book file", ShowHelp);
  std::vector<BookLine> image;
  std::string error;
  if (!ReadBook(args[0], false, image, error)) return Fail(error);

  Position pos{};
  SetFEN(pos, StartFEN);
  std::vector<Move> game;
  std::string played;
  // args[0] is the book, so the moves start at 1. Each is resolved in the position left by those
  // before it, which is why PlayMove has to run before the next turn of the loop.
  for (size_t i = 1; i < args.size(); ++i) {
    Move move{};
    // UCI is tried first, and algebraic notation only when that does not resolve; the two forms
    // may be mixed in one call.
    if (!ResolveUci(pos, args[i], move) && ResolveSan(pos, args[i], move) != SanStatus::Ok)
      return Fail("'" + Printable(args[i]) + "' is not a legal move " +
                  (played.empty() ? "in the start position" : "after" + played));
    game.push_back(move);
    // Each move is added with a space before it, so the text follows "after" directly, as in
    // "after e2e4 e7e5".
    played += " " + SquareText(move.From) + SquareText(move.To);
    PlayMove(pos, move);
  }

  BookBlock block;
  const std::vector<Continuation> moves = BookContinuations(image, game, block);
  const std::string where = played.empty() ? "in the start position" : "after" + played;
  // Leaving the book is an answer, not a fault, so the status is Done. Returning here also keeps
  // the percentages below from being worked out over an empty list.
  if (moves.empty()) {
    std::printf("no book line goes on %s: the engine leaves the book here\n", where.c_str());
    return Done;
  }
  // The sum over the continuations is the base of the percentages: 3 lines of 12 show as 25.0%.
  int total = 0;
  for (const Continuation& c : moves) total += c.Lines;
  // Records are counted from 1 for the reader, as the check's messages count them.
  std::printf("%s: %d lines go on (records %d to %d)\n", where.c_str(), total, block.Begin + 1, block.End);
  for (const Continuation& c : moves)
    std::printf("  %s%s %6d  %5.1f%%\n", SquareText(c.From).c_str(), SquareText(c.To).c_str(), c.Lines,
                100.0 * c.Lines / total);
  return Done;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given", MainHelp);
  const std::string command = args[0];
  // With the command removed, each command function finds its own first argument at index 0.
  args.erase(args.begin());
  if (IsHelp(command)) {
    std::fputs(MainHelp, stdout);
    return Done;
  }
  if (command == "build") return Build(args);
  if (command == "check") return Check(args);
  if (command == "show") return Show(args);
  return UsageError("unknown command '" + Printable(command) + "'", MainHelp);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The status is held back until standard output is flushed. Output is buffered, so a full disk
    // may show only at the flush, and a command that succeeded then ends with status 1.
    const int status = Run(argc, argv);
    if (std::fflush(stdout) != 0) return Fail("cannot write the output");
    return status;
  } catch (const std::exception& e) {
    // Exceptions from any command, such as std::bad_alloc when memory runs out in a big build, end
    // here as a message and status 1 instead of terminating the process.
    return Fail(std::string("stopped: ") + e.what());
  } catch (...) {
    return Fail("stopped by an unexpected error");
  }
}
