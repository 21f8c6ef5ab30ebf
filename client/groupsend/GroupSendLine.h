#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// The pieces of a group send that do not depend on the window: the rule for a
// mobile number, the confirmation's summary of the recipients and the two
// command lines.
namespace GroupSendLine {

// 10 or 11 characters that start with 010, 011, 016, 017, 018 or 019.
bool isMobileNumber(const QString &number);

// Up to three recipients joined by ","; from four on the last one followed by
// " 외", the total and "명".
QString summary(const QStringList &shownTexts);

// The text as it travels: code page 949, every line break as "{}", nothing
// trimmed. Throws ConversionError for a character the code page cannot hold.
QByteArray wireText(const QString &text);

// "PS:" sender "," recipients ":" text
QByteArray immediate(const QByteArray &sender, const QByteArray &recipients, const QByteArray &text);

// "PP:" sender "," recipients ":" year "," month "," day "," hour "," minute ":" text;
// the date without leading zeros, hour and minute as the boxes show them.
QByteArray reserved(const QByteArray &sender, const QByteArray &recipients, QDate date, const QByteArray &hour,
                    const QByteArray &minute, const QByteArray &text);

// The success text for the request an "R:ak" acknowledges: "PS" and "PP"
// are group sends; any other request gives an empty text.
QString acknowledgement(const QByteArray &cmdType);

} // namespace GroupSendLine
