// The voltaris executable: the program on the user's terminal.
#include <cstdio>
#include <exception>

#include "platform/console.h"
#include "shell/main_program.h"
#include "platform/terminal/terminal_front_end.h"

int main(int argc, char** argv) {
    try {
        auto frontEnd = makeTerminalFrontEnd();
        return runMainProgram(*frontEnd, commandLineFromArgs(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voltaris: %s\n", e.what());
        return 1;
    }
}
