// A hostile server's storm at the client: while it signs in, 500 group lists
// at the line limit, then a contact list of 592 contacts whose group matches
// none, then 2,000 messages from a sender who is no contact, then a "ping".
// The client runs as a child process under xcb on a private Xvfb, as users
// run it; it measures its own longest UI stall (the lateness of a 5 ms
// timer). Printed: the time until the "pong", the child's peak resident
// memory, its longest stall, and the time from SIGTERM to its exit, once
// after the storm and once in its middle; then the same for the densest
// group and contact lists that one line each can hold.
//
// Run by hand: build/bench/bench_liststorm
#include "bench/PrivateDisplay.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int groupLists = 500;
constexpr int contacts = 592;
constexpr int messages = 2000;
constexpr int tickMs = 5;

QByteArray lines(const QByteArray &line, int times)
{
    return (line + "\r\n").repeated(times);
}

QByteArray groupList()
{
    QByteArray line = "GR:";
    for (int i = 0;; ++i) {
        const QByteArray entry = QByteArray::number(100000 + i) + ",group" + QByteArray::number(i) + '/';
        if (line.size() + entry.size() > 16384)
            return line;
        line += entry;
    }
}

QByteArray contactList()
{
    // Short fields, so that all of them fit in one line.
    QByteArray line = "AC:";
    for (int i = 0; i < contacts; ++i)
        line += "999999,n" + QByteArray::number(i) + ",010,V,p" + QByteArray::number(i) + ",0/";
    Q_ASSERT(line.size() <= 16384);
    return line;
}

// The client as main() runs it, signed in to the bench's server; prints its
// longest stall once its loop has ended.
int runClient(int argc, char **argv, quint16 port)
{
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);
    Application::setQuitOnLastWindowClosed(false);
    InstallationSettings installation;
    installation.messagingPort = port;
    TMainForm form({u"/noau"_s}, installation);
    // The first paint and its fonts are start-up's cost, not the storm's.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    QElapsedTimer sinceTick;
    qint64 worstLateMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { worstLateMs = std::max(worstLateMs, sinceTick.restart() - tickMs); });
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(tickMs);
    sinceTick.start();
    form.connection()->Host = u"127.0.0.1"_s;
    form.connection()->Port = port;
    form.connection()->Userid = "bench";
    form.connection()->Password = "pw";
    if (!form.connection()->Connect())
        return 2;
    const int code = Application::exec();
    std::printf("%lld\n", static_cast<long long>(worstLateMs));
    std::fflush(stdout);
    return code;
}

long peakResidentKb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Run
{
    double stormMs = -1; // until the "pong"; -1 when the child was ended before
    long peakKb = -1;
    double exitMs = -1;
    long long stallMs = -1;
};

// The densest lists a line holds: as many groups as fit, then as many
// contacts as fit, all of them in the first group.
QByteArray denseGroupList()
{
    QByteArray line = "GR:";
    for (int i = 1; line.size() + QByteArray::number(i).size() + 2 <= 16384; ++i)
        line += QByteArray::number(i) + ",/";
    return line;
}

QByteArray denseContactList()
{
    QByteArray line = "AC:";
    for (int i = 0;; ++i) {
        const QByteArray entry = "1,,,,p" + QByteArray::number(i) + ",0/";
        if (line.size() + entry.size() > 16384)
            return line;
        line += entry;
    }
}

enum class Storm { Whole, EndedMidway, Dense };

// One child through a storm: the whole one, the same ended by SIGTERM right
// after the lists, or one densest group list and contact list.
bool runStorm(Storm kind, Run &run)
{
    const bool midStorm = kind == Storm::EndedMidway;
    QTemporaryDir home;
    ScriptedServer server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--client"_s, QString::number(server.port())});
    if (!child.waitForStarted(10000))
        return false;

    server.accept().expectLine("LO:bench,pw").sendLine("R:ak").expectLine("GC:");
    if (!server.waitDone(60000)) {
        std::fprintf(stderr, "no sign-in: %s\n", qPrintable(server.error()));
        return false;
    }
    QElapsedTimer storm;
    storm.start();
    if (kind == Storm::Dense)
        server.sendLine(denseGroupList()).expectLine("AC:").sendLine(denseContactList());
    else
        server.sendRaw(lines(groupList(), groupLists)).expectLine("AC:").sendLine(contactList());
    if (!midStorm)
        server.expectLine("RC:");
    if (kind == Storm::Whole)
        server.sendRaw(lines("H:nobody:hello", messages));
    if (!midStorm)
        server.sendLine("ping").expectLine("pong");
    if (!server.waitDone(120000)) {
        std::fprintf(stderr, "the storm did not go through: %s\n", qPrintable(server.error()));
        return false;
    }
    if (!midStorm)
        run.stormMs = storm.nsecsElapsed() / 1e6;
    run.peakKb = peakResidentKb(child.processId());

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    if (!child.waitForFinished(120000))
        return false;
    run.exitMs = ending.nsecsElapsed() / 1e6;
    run.stallMs = child.readAllStandardOutput().trimmed().toLongLong();
    return child.exitStatus() == QProcess::NormalExit;
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Run whole, cut, dense;
    if (!runStorm(Storm::Whole, whole) || !runStorm(Storm::EndedMidway, cut) || !runStorm(Storm::Dense, dense)) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("storm: %d group lists of 16 KB while signing in, a contact list of %d in no known group,\n"
                "%d messages from a stranger, a ping\n",
                groupLists, contacts, messages);
    std::printf("  first group list to pong:   %.1f ms\n", whole.stormMs);
    std::printf("  peak resident memory:       %.1f MB\n", whole.peakKb / 1024.0);
    std::printf("  longest UI stall:           %lld ms (a %d ms timer's lateness)\n", whole.stallMs, tickMs);
    std::printf("  SIGTERM to exit, after:     %.1f ms\n", whole.exitMs);
    std::printf("  SIGTERM to exit, mid-storm: %.1f ms (peak %.1f MB, longest stall %lld ms)\n", cut.exitMs,
                cut.peakKb / 1024.0, cut.stallMs);
    std::printf("densest lists (%d groups, then %d contacts in the first group), one of each:\n",
                int(denseGroupList().count('/')), int(denseContactList().count('/')));
    std::printf("  group list to pong:         %.1f ms\n", dense.stormMs);
    std::printf("  longest UI stall:           %lld ms; peak resident memory %.1f MB\n", dense.stallMs,
                dense.peakKb / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argc, argv, quint16(std::atoi(argv[2])));
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    return runDriver(argc, argv);
}
