#pragma once

#include <functional>

class TMainForm;

// The client's start from the command line to its main window: the
// single-instance hand-over, the application object, the product identity and
// the translations. Shared by the program and its start-up benchmark, so that
// both measure and run the same steps.
namespace ClientStartup {

// Runs loop with the shown main window and returns its result; returns the
// exit code at once when another client took over or the window was ended
// while starting.
int run(int argc, char **argv, const std::function<int(TMainForm &)> &loop);

} // namespace ClientStartup
