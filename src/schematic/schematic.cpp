#include "shell/dispatch.h"
#include "shell/program.h"

// Placeholder: the schematic is not built yet.
void drawSchematic(Program&, SchematicMode) {}
void placeBusWithCrossHairs(Program&, int16_t, float&, float&) {}
