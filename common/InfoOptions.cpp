/*
 * Scans the argument words in order and lets the first option among them settle the exit status.
 */
#include "common/InfoOptions.h"

#include <cstdio>
#include <cstring>

namespace InfoOptions {

std::optional<int> answer(int argc, char **argv, const char *shownName, const char *command, const char *usage)
{
    // With "--bad --help" the result is 2 and the usage is not printed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", shownName, BRASTOVEL_VERSION);
            return 0;
        }
        // A word without a leading "-" is passed over; a lone "-" is refused too.
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: 알 수 없는 옵션입니다: %s\n'%s --help'로 사용법을 보십시오.\n", command, argv[i],
                         command);
            return wrongArguments;
        }
    }
    return std::nullopt;
}

} // namespace InfoOptions
