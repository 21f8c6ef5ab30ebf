#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One entry of a conversation transcript: the sender's name line and the
// message, one paragraph per line, and when the entry was added.
struct TranscriptEntry
{
    QString name;
    QStringList lines;
    QDateTime time;
};
