#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What tarnwick-publish was asked to do, read from its command line.
struct PublishOptions
{
    struct Archive
    {
        QString path;
        QString target; // folder inside the installation, empty for the installation folder
        QString run;    // command run after extraction, relative to the target
    };

    enum class Command { MakeKey, Sign } command = Command::Sign;
    QString keyFile;
    QString version;
    QString output; // empty: standard output
    QList<Archive> archives;

    // Throws std::invalid_argument with the reason when the words make no sense.
    static PublishOptions parse(const QStringList &arguments);
    static QString usage();
};
