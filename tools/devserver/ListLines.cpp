/*
 * Writes an account's groups and contacts as one line each, every entry closed by '/', and tells
 * whether such a line or a delivered text stays within LineFramer::maxLine. A name with ',' or '/'
 * would shift the fields, which is why isListField is there to refuse it.
 */
#include "ListLines.h"

#include "LineFramer.h"
#include "WireText.h"

namespace devserver {

namespace ListLines {

QByteArray groups(const Account &account)
{
    QByteArray line = QByteArrayLiteral("GR:");
    for (const GroupRecord &g : account.groups)
        line += QByteArray::number(g.number) + ',' + WireText::encode(g.name) + '/';
    return line;
}

QByteArray contacts(const Account &account)
{
    QByteArray line = QByteArrayLiteral("AC:");
    for (const ContactRecord &c : account.contacts)
        line += QByteArray::number(c.group) + ',' + WireText::encode(c.nickname) + ',' + WireText::encode(c.phone) + ','
                + WireText::encode(c.virtualNumber) + ',' + WireText::encode(c.userPort) + ','
                + QByteArray::number(c.flag) + '/';
    return line;
}

bool fit(const Account &account)
{
    return groups(account).size() <= LineFramer::maxLine && contacts(account).size() <= LineFramer::maxLine;
}

bool isListField(const QString &text)
{
    return !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('/'));
}

bool fitsAsDelivered(const QByteArray &text)
{
    // "H:", a user port of at most ten digits and ":" go before the text,
    // whose "{}" become "<br>".
    constexpr qsizetype head = 2 + 10 + 1;
    // Each "{}" grows from 2 to 4 bytes, hence the factor 2: without one, 16371 bytes just fit;
    // with one, 16369.
    return head + text.size() + text.count("{}") * 2 <= LineFramer::maxLine;
}

} // namespace ListLines

} // namespace devserver
