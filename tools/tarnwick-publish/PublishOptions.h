#pragma once

#include "tools/tarnwick-publish/ManifestBuilder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What tarnwick-publish was asked to do, read from its command line.
struct PublishOptions
{
    enum class Command { MakeKey, Sign } command = Command::Sign;
    QStringList keyFiles; // one signature each
    UpdateTrust::Release release;
    QString output; // empty: standard output
    QList<ManifestArchive> archives;

    // Throws std::invalid_argument with the reason when the words make no
    // sense. now is the signing time: the default sequence number (in
    // seconds, so later signings number higher) and the start of the expiry.
    static PublishOptions parse(const QStringList &arguments, const QDateTime &now);
    static QString usage();
};
