#include "shell/dispatch.h"
#include "shell/program.h"

// Placeholder: the definition file is not built yet.
void retrieveSystem(Program&, bool& aborted) { aborted = true; }
void saveSystem(Program&, bool& aborted) { aborted = true; }
