// The end marks of the engine copies' initialiser sections; linked last.
#include "Entry/UniversalMarks.h"

TARNWICK_INIT_MARK(tarnwick_x86_64, End)
TARNWICK_INIT_MARK(tarnwick_x86_64_v2, End)
TARNWICK_INIT_MARK(tarnwick_x86_64_v3, End)
TARNWICK_INIT_MARK(tarnwick_x86_64_v4, End)
