#pragma once
// The bus form: adds buses one after another (bus = NB + 1) or modifies and deletes the
// existing ones, stepping through them in a ring.
#include <cstdint>

struct Program;

void editBus(Program& program, int16_t& bus, bool& systemChanged);
