#pragma once

#include "tools/tarnwick-publish/ManifestBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

// What tarnwick-publish was asked to do, read from its command line.
struct PublishOptions
{
    enum class Command { MakeKey, Sign } command = Command::Sign;
    QString keyFile;
    QString version;
    QString output; // empty: standard output
    QList<ManifestArchive> archives;

    // Throws std::invalid_argument with the reason when the words make no sense.
    static PublishOptions parse(const QStringList &arguments);
    static QString usage();
};
