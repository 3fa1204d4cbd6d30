#pragma once
// Standard input, output and error closed at start-up (`voltaris 0<&-`) would be taken by
// the next descriptor the program opens: the signal pipe or a saved file would then be
// read as keys or receive the screen. Call first thing in main.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so the program
// behaves as if started with `< /dev/null` or `> /dev/null`. Returns false if one of them
// could not be opened.
bool openClosedStandardStreams();
