#pragma once

#include <QByteArray>
#include <QString>

// Settings of one installation, read from installation.ini beside the
// programs; a missing file or key gives the built-in default.
struct InstallationSettings
{
    QString messagingServer = QStringLiteral("127.0.0.1");
    QString webHost = QStringLiteral("http://127.0.0.1:8080");
    QString updateHost = QStringLiteral("http://127.0.0.1:8080");
    QByteArray useridKey = QByteArrayLiteral("qpvnrgwhaezcmyx");
    QByteArray passwordKey = QByteArrayLiteral("lbjxhwqvecunpgz");

    static InstallationSettings load(const QString &iniPath);
    // installation.ini in the running program's folder.
    static InstallationSettings loadForProgram();
};
