// The engine's entry: start-up, then one command per input line until "quit"
// or the end of input.
#include <string>

#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Think.h"
#include "Util.h"

int main(int argc, char** argv) {
  SeedRandomFromClock();
  PonderOption = 1;
  HashSizeMB = 1;
  if (!InitHash()) return 1;
  BookEnabled = LoadBook() ? 1 : 0;
  SetFEN(StartFEN);

  if (argc > 1 && std::string(argv[1]) == "bench") {
    HandleCommand(argc > 2 ? std::string("bench ") + argv[2] : std::string("bench"));
    HandleCommand("quit");
    return 0;
  }

  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    if (!HandleCommand(line)) return 0;
  }
  HandleCommand("quit");  // the GUI closed our input: leave as "quit" would
  return 0;
}
