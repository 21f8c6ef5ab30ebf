#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A value of installation.ini that cannot be used, as written in the file.
struct InstallationProblem
{
    QString key;
    QString value;
};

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
    // The addresses, port and update key of the file that cannot be used, in
    // the order above. The feature that needs one refuses to run rather than
    // fall back on a default the installation did not ask for.
    QList<InstallationProblem> problems;

    std::optional<InstallationProblem> problem(const QString &key) const;
    // The Korean message for the user: which value, what it stops, what to do.
    static QString notice(const InstallationProblem &problem);

    static QByteArray builtInUpdatePublicKey();
    static InstallationSettings load(const QString &iniPath);
    // installation.ini of the running program's installation.
    static InstallationSettings loadForProgram();
};
