#include "shell/dispatch.h"
#include "shell/program.h"

// Placeholder: the analysis is not built yet.
void startAnalysis(Program&) {}
