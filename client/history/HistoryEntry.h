#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

// One stored transcript entry. The keys are the code page 949 bytes as they
// travel: the signed-in user id and the contact's user port, which stays the
// same across sign-ins while nickname and phone may change.
struct HistoryEntry
{
    qint64 id = 0; // assigned when stored
    QByteArray userid;
    QByteArray contactKey;
    QString contactName; // the contact's nickname when the entry was stored
    bool outgoing = false;
    QString sender;
    QDateTime time; // UTC
    QString text;
};

// A stored entry's time as the user reads it: local, to the minute.
inline QString historyTimeText(const QDateTime &time)
{
    return QLocale(QLocale::Korean).toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}
