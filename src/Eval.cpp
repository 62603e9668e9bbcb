// Eval: placeholder until the evaluation lands.
#include "Eval.h"

int32_t Evaluate(int) { return 0; }
