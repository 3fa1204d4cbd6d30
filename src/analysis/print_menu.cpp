#include "shell/dispatch.h"
#include "shell/program.h"

// Placeholder: printing is not built yet.
void printResults(Program&) {}
