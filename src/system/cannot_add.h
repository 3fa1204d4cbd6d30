#pragma once
// The screen the editors show when the system is full.

struct Program;

// "Cannot add another bus or component to system", until a key.
void showCannotAdd(Program& program);
