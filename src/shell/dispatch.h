#pragma once
// The screens the main menu dispatches to, each in its own subsystem.
#include <cstdint>

struct Program;

enum class SchematicMode { Viewing, Placing };

void runDataMenu(Program& program, bool& systemChanged);
void retrieveSystem(Program& program, bool& aborted);
void saveSystem(Program& program, bool& aborted);
void startAnalysis(Program& program);
void printResults(Program& program);
void drawSchematic(Program& program, SchematicMode mode);
void placeBusWithCrossHairs(Program& program, int16_t bus, float& x, float& y);
