#pragma once

#include <QString>
#include <QStringList>

// One entry of a conversation transcript: the sender's name line and the
// message, one paragraph per line.
struct TranscriptEntry
{
    QString name;
    QStringList lines;
};
