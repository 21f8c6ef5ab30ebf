/*
 * Tells whether a string is a mobile number by testing its length, then its characters, then its
 * prefix.
 */
#include "MobileNumber.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace devserver {

bool isMobileNumber(const QString &number)
{
    static const QStringList prefixes{u"010"_s, u"011"_s, u"016"_s, u"017"_s, u"018"_s, u"019"_s};
    if (number.size() != 10 && number.size() != 11)
        return false;
    // Compared by range, so digits of other scripts fail.
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return prefixes.contains(number.left(3));
}

} // namespace devserver
