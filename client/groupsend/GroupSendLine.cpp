/*
 * Builds the texts and command lines of a group send from its arguments alone, with no shared
 * state. wireText encodes the message first; immediate or reserved then joins the pieces
 * unchanged, so callers pass bytes that are already encoded. acknowledgement maps the two command
 * names back to a success text.
 */
#include "client/groupsend/GroupSendLine.h"

#include "common/Cp949.h"

using namespace Qt::StringLiterals;

namespace GroupSendLine {

bool isMobileNumber(const QString &number)
{
    static const QStringList prefixes{u"010"_s, u"011"_s, u"016"_s, u"017"_s, u"018"_s, u"019"_s};
    return (number.size() == 10 || number.size() == 11) && prefixes.contains(number.left(3));
}

QString summary(const QStringList &shownTexts)
{
    if (shownTexts.size() <= 3)
        return shownTexts.join(u',');
    // The total includes the recipient named: A, B, C and D give "D 외4명".
    return shownTexts.last() + u" 외"_s + QString::number(shownTexts.size()) + u"명"_s;
}

QByteArray wireText(const QString &text)
{
    QString wire = text;
    // The pair goes first; replacing the line feed alone would leave its carriage return in the
    // text.
    wire.replace(u"\r\n"_s, u"{}"_s).replace(u'\n', u"{}"_s);
    return Cp949::encode(wire);
}

QByteArray immediate(const QByteArray &sender, const QByteArray &recipients, const QByteArray &text)
{
    return "PS:" + sender + ',' + recipients + ':' + text;
}

QByteArray reserved(const QByteArray &sender, const QByteArray &recipients, QDate date, const QByteArray &hour,
                    const QByteArray &minute, const QByteArray &text)
{
    return "PP:" + sender + ',' + recipients + ':' + QByteArray::number(date.year()) + ','
           + QByteArray::number(date.month()) + ',' + QByteArray::number(date.day()) + ',' + hour + ',' + minute + ':'
           + text;
}

QString acknowledgement(const QByteArray &cmdType)
{
    if (cmdType == "PP")
        return u"예약 전송이 성공적으로 이뤄 졌습니다."_s;
    if (cmdType == "PS")
        return u"즉시 전송이 성공적으로 이뤄 졌습니다."_s;
    return {};
}

} // namespace GroupSendLine
