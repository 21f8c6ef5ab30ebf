/*
 * Classifies a server line by two whole-line comparisons, then by a table of prefixes.
 */
#include "client/messaging/LineKind.h"

namespace {

struct PrefixRule
{
    QByteArrayView prefix;
    LineKind kind;
};

// Rules 3 to 11, after the two exact words.
constexpr PrefixRule prefixRules[] = {
    {"R:n", LineKind::Login_NotOk}, {"GR:", LineKind::ActiveGroupList},
    {"AC:", LineKind::ActiveList},  {"RV:", LineKind::CheckMoney},
    {"H:", LineKind::Message},      {"GG:", LineKind::GroupAdd},
    {"P:", LineKind::UserAdd},      {"active:", LineKind::ActiveMessage},
    {"close", LineKind::ShutOut},
};

} // namespace

LineKind recognizeLine(QByteArrayView line)
{
    // Nothing may follow these words: "R:ak1" matches no prefix either and ends as Unknown.
    if (line == QByteArrayView("ping"))
        return LineKind::Ping;
    if (line == QByteArrayView("R:ak"))
        return LineKind::Login_Ok;
    // No prefix here begins another; a longer one added later must precede any it extends.
    for (const PrefixRule &rule : prefixRules) {
        if (line.startsWith(rule.prefix))
            return rule.kind;
    }
    return LineKind::Unknown;
}
