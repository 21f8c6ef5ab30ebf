#pragma once

#include <optional>

// The options a program answers before it starts anything (no lock, no
// display, no settings): --help and -h print the usage, --version the
// version; any other word starting with "-" is refused.
namespace InfoOptions {

constexpr int wrongArguments = 2;

// The exit status when an option was answered or refused; nothing when the
// program should go on. shownName is printed with the version, command in
// the messages.
std::optional<int> answer(int argc, char **argv, const char *shownName, const char *command, const char *usage);

} // namespace InfoOptions
