// The update at start-up, end to end on a real X server: the built client,
// started without "/noau" against the stand-in offering a signed newer
// version, hands over to the built updater, which installs the demo archives
// into a copy of the installation, replaces itself and starts the client again
// with "/noau", which signs in by itself. The same with a per-user
// installation made by the install script, started from its desktop entry
// and removed again.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);
const QString updaterProgram = QStringLiteral(TARNWICK_PROGRAM);
const QString webModule = QStringLiteral(BRASTOVEL_WEB_MODULE);
const QString updateModule = QStringLiteral(BRASTOVEL_UPDATE_MODULE);
const QString userInstallScript = QStringLiteral(USER_INSTALL_SCRIPT);
const QString buildFolder = QStringLiteral(BUILD_FOLDER);

struct RunningProgram
{
    pid_t pid = 0;
    QString exe;
    QStringList arguments; // the whole command line, the program's path first
};

QList<pid_t> processIds()
{
    QList<pid_t> pids;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (numeric)
            pids.append(pid);
    }
    return pids;
}

QString procFile(pid_t pid, const QString &name)
{
    return u"/proc/"_s + QString::number(pid) + u'/' + name;
}

// The living processes whose program lies in folder. The client and the
// updater each start the other detached, so only /proc knows them; an ended
// process no longer shows its program there.
QList<RunningProgram> programsIn(const QString &folder)
{
    QList<RunningProgram> found;
    for (const pid_t pid : processIds()) {
        const QString exe = QFileInfo(procFile(pid, u"exe"_s)).symLinkTarget();
        if (!exe.startsWith(folder + u'/'))
            continue;
        QFile cmdline(procFile(pid, u"cmdline"_s));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray raw = cmdline.readAll();
        if (raw.endsWith('\0'))
            raw.chop(1);
        RunningProgram program{pid, exe, {}};
        for (const QByteArray &argument : raw.split('\0'))
            program.arguments.append(QFile::decodeName(argument));
        found.append(program);
    }
    return found;
}

QList<RunningProgram> programsNamed(const QString &exe)
{
    QList<RunningProgram> found;
    for (const RunningProgram &program : programsIn(QFileInfo(exe).path()))
        if (program.exe == exe)
            found.append(program);
    return found;
}

// The updater and the restarted client are started detached, so their
// parents end before them; with the test as the subreaper they become its
// children. Ending the test, it kills and reaps them and whatever they
// started, so nothing it started outlives it.
class DescendantReaper
{
public:
    DescendantReaper(QProcess &first, const QProcess &server)
        : first_(first)
        , server_(server)
    {
    }
    ~DescendantReaper()
    {
        first_.kill();
        first_.waitForFinished(10000);
        QDeadlineTimer deadline(10000);
        for (QList<pid_t> adopted = adoptedChildren(); !adopted.isEmpty() && !deadline.hasExpired();
             adopted = adoptedChildren()) {
            for (const pid_t pid : adopted) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    // Children of the test that QProcess did not start.
    QList<pid_t> adoptedChildren() const
    {
        QList<pid_t> found;
        const QByteArray parentLine = "PPid:\t" + QByteArray::number(::getpid());
        for (const pid_t pid : processIds()) {
            if (pid == server_.processId())
                continue;
            QFile status(procFile(pid, u"status"_s));
            if (status.open(QIODevice::ReadOnly) && status.readAll().split('\n').contains(parentLine))
                found.append(pid);
        }
        return found;
    }

    QProcess &first_;
    const QProcess &server_;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool copyProgram(const QString &from, const QString &to)
{
    return QFile::copy(from, to)
           && QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
}

} // namespace

// A failed check shows what the stand-in and the installation's programs wrote.
#define VERIFY_OR_REPORT(condition, what)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(qPrintable(report(what)));                                                                           \
    } while (false)

class TestUpdateEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientHandsOverToUpdaterAndComesBack();
    void userInstallationUpdatesItselfAndUninstallsCleanly();
};

void TestUpdateEndToEnd::clientHandsOverToUpdaterAndComesBack()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start({u"--offer-update"_s}), qPrintable(server.error()));
    const QDir served(server.dataFolder() + u"/update"_s);

    // An installation of its own, pointed at the stand-in. The canonical path
    // is the one the programs see as their own folder.
    QTemporaryDir installationDir;
    const QString installation = QFileInfo(installationDir.path()).canonicalFilePath();
    const QDir dir(installation);
    const QString client = dir.filePath(u"brastovel"_s);
    const QString updater = dir.filePath(u"tarnwick"_s);
    QVERIFY(copyProgram(clientProgram, client));
    QVERIFY(copyProgram(updaterProgram, updater));
    QVERIFY(copyProgram(webModule, dir.filePath(QFileInfo(webModule).fileName())));
    QVERIFY(copyProgram(updateModule, dir.filePath(QFileInfo(updateModule).fileName())));
    QVERIFY(DemoAccount::writeInstallationIni(dir.path(), server.messagingPort(), server.httpPort()));

    // The client's output goes to a file that the updater and the restarted
    // client, which inherit it, append to as well: a pipe would close with
    // the first client.
    QTemporaryDir logDir;
    DemoAccount::seedMinji(qEnvironmentVariable("XDG_CONFIG_HOME"), client);
    const QString log = logDir.filePath(u"programs.log"_s);
    const auto report = [&](const char *what) {
        return QString::fromUtf8(QByteArray(what) + "\n--- stand-in's standard error:\n"
                                 + server.process().readAllStandardError() + "\n--- the programs' output:\n"
                                 + readAll(log));
    };

    QProcess first;
    first.setStandardOutputFile(log, QIODevice::Append);
    first.setStandardErrorFile(log, QIODevice::Append);
    const DescendantReaper reaper(first, server.process());
    first.start(client, {});
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));

    // The newer version found, the client starts the updater and ends.
    VERIFY_OR_REPORT(first.waitForFinished(60000), "the client started without /noau did not end by itself");
    VERIFY_OR_REPORT(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0,
                     "the client did not end cleanly");

    // The updater has installed, ended and started the client again.
    const auto restarted = [&] { return programsNamed(client); };
    VERIFY_OR_REPORT(waitFor([&] { return !restarted().isEmpty(); }, 120000), "the client was not started again");
    const auto updaterEnded = [&] {
        const QList<RunningProgram> running = programsIn(installation);
        return std::all_of(running.begin(), running.end(), [&](const RunningProgram &p) { return p.exe == client; });
    };
    VERIFY_OR_REPORT(waitFor(updaterEnded, 60000), "the updater did not end");
    const QList<RunningProgram> again = restarted();
    VERIFY_OR_REPORT(again.size() == 1, "not exactly one client runs");
    QCOMPARE(again.first().arguments, (QStringList{client, u"/noau"_s}));

    // Both archives downloaded whole into Update/ and installed.
    for (const QString &archive : {u"update-notes.zip"_s, u"tarnwick._ex"_s}) {
        const QByteArray downloaded = readAll(dir.filePath(u"Update/"_s + archive));
        VERIFY_OR_REPORT(!downloaded.isEmpty() && downloaded == readAll(served.filePath(archive)),
                         qPrintable(u"Update/ does not hold the served "_s + archive));
    }
    VERIFY_OR_REPORT(readAll(dir.filePath(u"UPDATE-NOTES.txt"_s)).startsWith("Brastovel 1.0.1.3\n"),
                     "UPDATE-NOTES.txt was not installed");

    // The updater moved itself aside and the archive's copy took its place.
    VERIFY_OR_REPORT(QFileInfo::exists(dir.filePath(u"tarnwick.~"_s)), "the updater was not moved aside");
    VERIFY_OR_REPORT(QFileInfo(updater).isExecutable() && readAll(updater) == readAll(updaterProgram),
                     "the archive's updater is not installed as an executable tarnwick");

    // Started with "/noau", the client skips the update check and signs in
    // with the saved settings: the phone's answer reaches it. Had it looked
    // for the update again, it would have handed over once more and ended.
    const auto delivered = [&] {
        return DemoAccount::answerAsPhone(server.httpPort(), DemoAccount::sujinPhone, u"잘 받았어요"_s);
    };
    VERIFY_OR_REPORT(waitFor(delivered, 60000), "the restarted client did not sign in");
    const QList<RunningProgram> still = programsIn(installation);
    VERIFY_OR_REPORT(still.size() == 1 && still.first().pid == again.first().pid,
                     "the restarted client did not stay alone");
}

namespace {

// Every file and folder under root, relative to it.
QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// The desktop entry's Exec line as a program and its arguments.
QStringList execLine(const QString &desktopFile)
{
    for (const QByteArray &line : readAll(desktopFile).split('\n'))
        if (line.startsWith("Exec="))
            return QProcess::splitCommand(QString::fromUtf8(line.mid(5)));
    return {};
}

} // namespace

void TestUpdateEndToEnd::userInstallationUpdatesItselfAndUninstallsCleanly()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start({u"--offer-update"_s}), qPrintable(server.error()));

    // A user of their own: everything the script and the programs write lands
    // under this HOME. A blank in it tests the desktop entry's quoting.
    QTemporaryDir homeDir;
    const QString home = QFileInfo(homeDir.path()).canonicalFilePath() + u"/a user"_s;
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.remove(u"XDG_DATA_HOME"_s);
    environment.remove(u"BRASTOVEL_USER_DIR"_s);
    // The development build trusts the key the stand-in signs with.
    environment.insert(u"BRASTOVEL_INSTALL_DEVELOPMENT_BUILD"_s, u"1"_s);
    const auto script = [&](const QStringList &arguments, QByteArray *output) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(userInstallScript, arguments);
        const bool ended = process.waitForFinished(120000);
        *output = process.readAll();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };

    QByteArray output;
    QVERIFY2(script({u"install"_s, buildFolder}, &output), output.constData());
    const QString installation = home + u"/.local/opt/brastovel"_s;
    const QString client = installation + u"/brastovel"_s;
    const QString entry = home + u"/.local/share/applications/org.brastovel.Brastovel.desktop"_s;
    QVERIFY(QFileInfo(client).isExecutable());
    QVERIFY(QFileInfo(installation + u"/tarnwick"_s).isExecutable());
    QVERIFY(QFileInfo::exists(home + u"/.local/share/icons/hicolor/256x256/apps/org.brastovel.Brastovel.png"_s));
    QCOMPARE(execLine(entry), QStringList{client});
    QVERIFY(DemoAccount::writeInstallationIni(installation, server.messagingPort(), server.httpPort()));

    QTemporaryDir logDir;
    const QString log = logDir.filePath(u"programs.log"_s);
    const auto report = [&](const char *what) {
        return QString::fromUtf8(QByteArray(what) + "\n--- the programs' output:\n" + readAll(log));
    };
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setStandardOutputFile(log, QIODevice::Append);
    first.setStandardErrorFile(log, QIODevice::Append);
    DescendantReaper reaper(first, server.process());
    const QStringList command = execLine(entry);
    first.start(command.first(), command.mid(1));
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));

    // The client hands over to the installation's updater, which writes the
    // update into the installation and starts the client again.
    VERIFY_OR_REPORT(first.waitForFinished(60000), "the installed client did not hand over to the updater");
    const auto restarted = [&] { return programsNamed(client); };
    VERIFY_OR_REPORT(waitFor([&] { return restarted().size() == 1 && programsIn(installation).size() == 1; }, 120000),
                     "the installed client was not started again alone");
    QCOMPARE(restarted().first().arguments, (QStringList{client, u"/noau"_s}));
    VERIFY_OR_REPORT(readAll(installation + u"/UPDATE-NOTES.txt"_s).startsWith("Brastovel 1.0.1.3\n"),
                     "the update was not written into the installation");
    VERIFY_OR_REPORT(QFileInfo::exists(installation + u"/tarnwick.~"_s), "the updater did not replace itself");

    // Ended as the session ends it: the settings are saved.
    const pid_t pid = restarted().first().pid;
    QCOMPARE(::kill(pid, SIGTERM), 0);
    VERIFY_OR_REPORT(waitFor([&] { return programsIn(installation).isEmpty(); }, 30000), "the client did not end");
    const QString settings = home + u"/.config/Brastovel/Brastovel.ini"_s;
    QVERIFY(QFileInfo::exists(settings));

    QVERIFY2(script({u"uninstall"_s}, &output), output.constData());
    // Nothing of the installation is left; the user's settings are.
    QCOMPARE(treeOf(home + u"/.local"_s), QStringList());
    QVERIFY(!QFileInfo::exists(home + u"/.local"_s));
    QVERIFY(QFileInfo::exists(settings));
    // A second uninstall finds nothing to remove and says so.
    QVERIFY(!script({u"uninstall"_s}, &output));
    QVERIFY2(output.contains("No Brastovel installation"), output.constData());
}

int main(int argc, char **argv)
{
    // Orphans of the programs the test starts become its children.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        qFatal("cannot become a subreaper");
    // Private settings and lock folders for everything started.
    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    // The settings seed needs a widget: the window's place is saved too.
    QApplication app(argc, argv);
    TestUpdateEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updateendtoend.moc"
