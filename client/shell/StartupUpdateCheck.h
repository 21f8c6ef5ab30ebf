#pragma once

#include "common/update/UpdateTrust.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

// The client's own version, compared with the update manifest and handed to
// the updater.
inline const QByteArray ClientVersion = QByteArrayLiteral(BRASTOVEL_VERSION);

// A newer version is offered but cannot be installed from this installation;
// the text says what, why and what to do, and the client runs on.
class UpdateNotInstallable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// At every start, asks the update host for a newer version; when an
// authentic, current manifest for this product and platform offers one,
// starts the updater from the client's folder and reports that the client is
// to end. A host that cannot be reached, sends nothing for the stall limit,
// not all of the manifest by the deadline or more than a manifest can hold,
// or a manifest that is refused (expired, for another product or platform,
// older than one accepted before, or offering a version without a trusted
// signature), raises UpdateFetchError to the caller; so does a check that
// finds nothing while the last accepted manifest has expired, as then no
// current one has been seen since. A malformed version raises
// ConversionError; an update that cannot be installed UpdateNotInstallable:
// the updater missing or not startable, or the installation folder not
// writable. What an accepted manifest proves is kept in the installation
// folder (UpdateTrust::State).
class StartupUpdateCheck
{
public:
    using Launcher = std::function<std::uint32_t(const QString &commandLine, std::uint16_t showState)>;

    static constexpr std::chrono::milliseconds defaultStallLimit{30000};
    // A trickling host restarts the stall limit with every byte; this ends it.
    static constexpr std::chrono::milliseconds defaultDeadline{60000};

    // publicKeyHex: the installation's update key, trusted until an accepted
    // manifest hands over a key list.
    StartupUpdateCheck(QString updateHost, QByteArray publicKeyHex, Launcher launch,
                       std::chrono::milliseconds stallLimit = defaultStallLimit,
                       std::chrono::milliseconds deadline = defaultDeadline);

    // arguments: the command line without the program name. True when the
    // updater was started.
    bool run(const QStringList &arguments, const QString &exeDir);
    // The command line asks for no check ("/noau" first).
    static bool skippedBy(const QStringList &arguments);
    // Why the updater could not install over the installation in exeDir.
    static std::optional<QString> installProblem(const QString &exeDir);

    QList<QByteArray> UpdateList;

private:
    bool offer(const QString &exeDir, UpdateTrust::State state, bool &accepted);

    QString m_updateHost;
    QByteArray m_publicKeyHex;
    Launcher m_launch;
    std::chrono::milliseconds m_stallLimit;
    std::chrono::milliseconds m_deadline;
};
