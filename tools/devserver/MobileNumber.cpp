#include "MobileNumber.h"

#include <QStringList>

namespace devserver {

bool isMobileNumber(const QString &number)
{
    static const QStringList prefixes{QStringLiteral("010"), QStringLiteral("011"),
                                      QStringLiteral("016"), QStringLiteral("017"),
                                      QStringLiteral("018"), QStringLiteral("019")};
    if (number.size() != 10 && number.size() != 11)
        return false;
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return prefixes.contains(number.left(3));
}

} // namespace devserver
