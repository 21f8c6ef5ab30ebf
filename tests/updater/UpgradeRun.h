#pragma once

#include "common/InstallationSettings.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestManifest.h"
#include "updater/TUpgradeForm.h"

#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// One updater run against a local update host, in a throwaway installation
// folder, with program starts and countdown pauses recorded.
struct UpgradeRun
{
    QTemporaryDir dir;
    QString appDir = dir.path() + u'/';
    LocalHttpServer server;
    QStringList launched;
    QList<int> showStates;
    QStringList countdown;               // LabelTime at each one-second pause
    QList<InstallationProblem> problems; // what installation.ini got wrong
    std::unique_ptr<TUpgradeForm> form;

    UpgradeRun() { server.listen(); }

    QString url(const QByteArray &archive) const
    {
        return server.baseUrl() + QStringLiteral("/brastovel/") + QString::fromLatin1(archive);
    }

    // Serves the manifest (signed with the development key unless a body is given).
    void publish(const QList<QByteArray> &lines)
    {
        server.setBody("/brastovel/filelist.txt", TestManifest::sign(lines));
    }
    void serve(const QByteArray &archive, const QByteArray &data) { server.setBody("/brastovel/" + archive, data); }

    void start(const QByteArray &version = "1.0.1.2", const QString &updateHost = QString())
    {
        InstallationSettings settings;
        settings.updateHost = updateHost.isEmpty() ? server.baseUrl() : updateHost;
        settings.updatePublicKey = TestManifest::devPublicKeyHex();
        settings.problems = problems;
        form = std::make_unique<TUpgradeForm>(appDir, version, settings);
        form->setLauncher([this](const QString &command, std::uint16_t show) {
            launched << command;
            showStates << show;
            return 0u;
        });
        form->setPause([this](int) { countdown << form->LabelTime->text(); });
        form->show();
    }

    int restarts() const { return int(launched.count(form->restartCommand())); }
    bool waitForRestart(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return restarts() > 0; }, timeoutMs);
    }
    QStringList downloaded() const
    {
        return QDir(appDir + QStringLiteral("Update")).entryList(QDir::Files, QDir::Name);
    }
    // The files in the installation folder but the updater's own record.
    QStringList installed() const
    {
        QStringList files = QDir(appDir).entryList(QDir::Files, QDir::Name);
        files.removeOne(QStringLiteral("update-state"));
        return files;
    }
};

inline QStringList expectedCountdown()
{
    QStringList texts;
    for (int n = 5; n >= 1; --n)
        texts << QString::number(n) + QStringLiteral("초 후에 Brastovel을 다시 시작 합니다.");
    return texts;
}
