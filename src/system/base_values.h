#pragma once
// The form for the MVA base and the eight class voltages; it edits the live values.
struct Program;

void editMvaAndClasses(Program& program, bool& systemChanged);
