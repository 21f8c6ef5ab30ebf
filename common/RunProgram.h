#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Splits a command line into words without a shell: white space separates
// words, double quotes group them (and are removed).
QStringList SplitCommandLine(const QString &commandLine);

// Starts the command line's program (looked up on PATH when the first word has
// no slash, else started in the program's own folder) and returns 0 once its
// program image runs, without waiting for it to end; otherwise the system's
// error number. The show state is a desktop
// hint that this platform has no use for.
std::uint32_t RunProgram(const QString &commandLine, std::uint16_t showState = 1);
