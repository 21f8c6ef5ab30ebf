#pragma once

#include <QByteArray>
#include <QString>

// Settings of one installation, read from installation.ini beside the
// programs; a missing file or key gives the built-in default.
struct InstallationSettings
{
    QString messagingServer = QStringLiteral("127.0.0.1");
    qint32 messagingPort = 8000;
    QString webHost = QStringLiteral("http://127.0.0.1:8080");
    QString updateHost = QStringLiteral("http://127.0.0.1:8080");
    QByteArray useridKey = QByteArrayLiteral("qpvnrgwhaezcmyx");
    QByteArray passwordKey = QByteArrayLiteral("lbjxhwqvecunpgz");
    // Ed25519 public key (hex) that update manifests must be signed with. The
    // default is a build setting: the publisher's key in a build meant for
    // installation, the stand-in's development key otherwise.
    QByteArray updatePublicKey = builtInUpdatePublicKey();

    static QByteArray builtInUpdatePublicKey();
    static InstallationSettings load(const QString &iniPath);
    // installation.ini in the running program's folder.
    static InstallationSettings loadForProgram();
};
