#include "shell/dispatch.h"
#include "shell/program.h"

// Placeholder: the data menu is not built yet.
void runDataMenu(Program&, bool& systemChanged) { systemChanged = false; }
