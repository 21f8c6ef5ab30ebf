// Recovery from a lost messaging server: the main window signed in as minji
// with two conversation windows, against the built stand-in program, which is
// stopped and, after a varying pause, started again on the same ports. The
// figure is the time from the stand-in accepting connections again to the
// client signed in with its windows bound, set against the back-off pause the
// client was in at that moment, and the part of it the sign-in exchange took
// once connected (the stand-in checks the password with Argon2). Under xcb on
// a private Xvfb.
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "client/signin/SignIn.h"
#include "common/ui/Application.h"
#include "tests/support/Named.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
constexpr int defaultRuns = 9;
constexpr qint64 slackMs = 200;

QElapsedTimer benchClock;

// Runs the UI until done() holds; the time it was first seen to hold, or -1.
qint64 runUntil(const std::function<bool()> &done, int timeoutMs)
{
    const qint64 end = benchClock.elapsed() + timeoutMs;
    while (benchClock.elapsed() < end) {
        if (done())
            return benchClock.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (done())
            return benchClock.elapsed();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    return -1;
}

// The stand-in program, watched without blocking the UI: the moment it
// reports its ports is the moment it accepts connections.
class StandIn
{
public:
    explicit StandIn(QString dataFolder)
        : m_dataFolder(std::move(dataFolder))
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput();
            for (const QByteArray &line : m_output.split('\n')) {
                if (line.startsWith("messaging-port=") && m_acceptingAt < 0) {
                    m_acceptingAt = benchClock.elapsed();
                    messagingPort = quint16(line.mid(15).toUInt());
                }
                if (line.startsWith("http-port="))
                    httpPort = quint16(line.mid(10).toUInt());
            }
        });
    }
    ~StandIn() { stop(); }

    void start()
    {
        m_output.clear();
        m_acceptingAt = -1;
        m_process.start(devServerProgram, {u"--messaging-port"_s, QString::number(messagingPort), u"--http-port"_s,
                                           QString::number(httpPort), u"--data"_s, m_dataFolder});
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    qint64 acceptingAt() const { return m_acceptingAt; }

    quint16 messagingPort = 0; // 0 at the first start: any free one, kept afterwards
    quint16 httpPort = 0;

private:
    QString m_dataFolder;
    QProcess m_process;
    QByteArray m_output;
    qint64 m_acceptingAt = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : defaultRuns;
    benchClock.start();

    QTemporaryDir data;
    StandIn standIn(data.path());
    standIn.start();
    if (runUntil([&] { return standIn.acceptingAt() >= 0 && standIn.httpPort; }, 15000) < 0) {
        std::fprintf(stderr, "bench_reconnect: the stand-in did not start (%s)\n", qPrintable(devServerProgram));
        return 1;
    }

    InstallationSettings installation;
    installation.messagingPort = standIn.messagingPort;
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(standIn.httpPort);
    installation.updateHost = installation.webHost;
    TMainForm form({u"/noau"_s}, installation);
    form.settings().Userid = "minji";
    form.settings().Password = "minji123";
    form.signIn().autoLogin();
    if (runUntil([&] { return form.connection()->State == LoggedIn; }, 30000) < 0) {
        std::fprintf(stderr, "bench_reconnect: minji did not sign in\n");
        return 1;
    }
    QList<TSessionForm *> windows;
    for (const QByteArray &port : {QByteArrayLiteral("1001"), QByteArrayLiteral("1002")}) {
        named<ContactTree>(form, "TVuserlist")
            ->setCurrentItem(named<ContactTree>(form, "TVuserlist")->FindContactByPort(port));
        named<QAction>(form, "actSendText")->trigger();
        windows.append(form.FindSession(port));
    }
    const auto bound = [&] {
        return form.connection()->State == LoggedIn
               && std::all_of(windows.begin(), windows.end(), [](TSessionForm *w) { return w->partnerReachable(); });
    };

    std::printf("recovery of a lost server (stand-in accepting again -> signed in, 2 windows bound), %d runs, xcb\n",
                runs);
    std::printf("%4s %10s %10s %12s %11s %8s\n", "run", "down ms", "step ms", "recovery ms", "sign-in ms", "target");
    std::vector<double> recoveries, steps;
    int withinTarget = 0;
    for (int run = 0; run < runs; ++run) {
        standIn.stop();
        if (runUntil([&] { return form.signIn().retryTimer().isActive(); }, 10000) < 0) {
            std::fprintf(stderr, "bench_reconnect: the client did not notice the lost server\n");
            return 1;
        }
        // Down long enough to reach pauses of 1 s to 8 s, back at any point of one.
        const int downMs = 500 + int(QRandomGenerator::global()->bounded(12000));
        runUntil([] { return false; }, downMs);
        const qint64 step = form.signIn().retryTimer().interval();
        standIn.start();
        if (runUntil([&] { return standIn.acceptingAt() >= 0; }, 15000) < 0) {
            std::fprintf(stderr, "bench_reconnect: the stand-in did not start again\n");
            return 1;
        }
        // When the attempt that succeeds has its connection: the rest is the sign-in itself.
        qint64 connectedAt = -1;
        const qint64 signedInAt = runUntil(
            [&] {
                if (connectedAt < 0 && form.connection()->State != Disconnected)
                    connectedAt = benchClock.elapsed();
                return bound();
            },
            120000);
        if (signedInAt < 0) {
            std::fprintf(stderr, "bench_reconnect: not signed in again within 120 s\n");
            return 1;
        }
        const qint64 recovery = signedInAt - standIn.acceptingAt();
        const bool ok = recovery <= step + slackMs;
        withinTarget += ok;
        recoveries.push_back(double(recovery));
        steps.push_back(double(step));
        std::printf("%4d %10d %10lld %12lld %11lld %8s\n", run + 1, downMs, static_cast<long long>(step),
                    static_cast<long long>(recovery), static_cast<long long>(signedInAt - connectedAt),
                    ok ? "met" : "MISSED");
        std::fflush(stdout);
    }
    std::printf("median recovery %.0f ms; median back-off step %.0f ms; target step + %lld ms met in %d of %d runs\n",
                median(recoveries), median(steps), static_cast<long long>(slackMs), withinTarget, runs);
    return withinTarget == runs ? 0 : 2;
}
