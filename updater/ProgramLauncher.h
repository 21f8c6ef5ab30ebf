#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Starts a command line with a show state and gives 0 or an error number;
// RunProgram in the programs, a recorder in tests.
using ProgramLauncher = std::function<std::uint32_t(const QString &commandLine, std::uint16_t showState)>;
