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
    // default belongs to the development key pair of the local stand-in.
    QByteArray updatePublicKey =
        QByteArrayLiteral("2880e720e9dc9f70406af9f7979eb19bc3f595dbf8ab7f2751077736ebb6d63a");

    static InstallationSettings load(const QString &iniPath);
    // installation.ini in the running program's folder.
    static InstallationSettings loadForProgram();
};
