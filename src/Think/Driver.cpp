// Think: search driver (placeholder).
#include "Think.h"
void StartSearch() {}
void StopSearch() {}
void WaitForSearch() {}
bool SearchRunning() { return false; }
void PonderHit() {}
int64_t RunBench() { return 0; }
