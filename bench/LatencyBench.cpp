// A message from one user's key press to the other user's screen: two
// clients signed in through the built stand-in, each under xcb on a private
// Xvfb of its own. The sender presses Alt+S in its conversation window; the
// receiver's probe notes when the window has painted the new entry. Both
// take CLOCK_MONOTONIC, which the processes share. Printed: median, 95th and
// 99th percentiles over the messages, where the time goes on the receiver,
// and the loopback round trip measured in the same run as the reference.
//
// Run by hand: build/bench/bench_latency
#include "bench/BenchStandIn.h"
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "bench/StartupProbe.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/messaging/TBRVListenThread.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "tests/support/Named.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int warmUpMessages = 10;
constexpr int measuredMessages = 300;
constexpr int intervalMs = 60;
constexpr double frameMs = 1000.0 / 60;
const QByteArray messageWord = "지연측정";

struct Role
{
    QByteArray userid, password, partnerPort;
};

const Role sender{"minji", "minji123", "1001"};
const Role receiver{"junho", "junho123", "1101"};

// Signs the client in and opens the conversation window with the partner,
// as a user would: the contact selected in the tree, then 메시지 보내기.
TSessionForm *signInAndOpen(TMainForm &form, quint16 port, const Role &role)
{
    auto *connection = form.connection();
    auto *tree = named<ContactTree>(form, "TVuserlist");
    auto *openWindow = named<QAction>(form, "actSendText");
    if (!connection || !tree || !openWindow)
        return nullptr;
    connection->Host = u"127.0.0.1"_s;
    connection->Port = port;
    connection->Userid = role.userid;
    connection->Password = role.password;
    if (!connection->Connect()
        || !QTest::qWaitFor([&] { return connection->State == LoggedIn && tree->FindContactByPort(role.partnerPort); },
                            20000))
        return nullptr;
    tree->setCurrentItem(tree->FindContactByPort(role.partnerPort));
    openWindow->trigger();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *session = qobject_cast<TSessionForm *>(window); session && session->isVisible())
            return session;
    return nullptr;
}

// Receiver: prints "painted <n> <ns> <hand-over ns>" once the window has
// flushed a repaint that shows entry n; the hand-over time is when the
// receive thread's hand-over reached the UI thread.
class PaintProbe : public QObject
{
public:
    PaintProbe(TSessionForm &window)
        : m_window(window)
        , m_transcript(named<QTextBrowser>(window, "RichView1"))
    {
        m_window.installEventFilter(this);
        m_transcript->viewport()->installEventFilter(this);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_transcript->viewport()) {
            m_painted = true;
        } else if (event->type() == QEvent::UpdateRequest && watched == &m_window && !m_inside) {
            // Handled here so that the time is taken after the paint and the flush.
            m_inside = true;
            m_painted = false;
            QCoreApplication::sendEvent(watched, event);
            m_inside = false;
            if (m_painted)
                report(StartupProbe::monotonicNs());
            return true;
        } else if (dynamic_cast<TBRVListenThread *>(watched)) {
            m_handoverNs = StartupProbe::monotonicNs();
        }
        return false;
    }

private:
    void report(qint64 paintedNs)
    {
        const QString last = m_transcript->document()->lastBlock().text();
        const QStringList words = last.split(u' ');
        if (words.size() != 2 || words[0] != QString::fromUtf8(messageWord))
            return;
        // Entries that arrived together are painted together.
        for (const int number = words[1].toInt(); m_lastReported < number;)
            std::printf("painted %d %lld %lld\n", ++m_lastReported, static_cast<long long>(paintedNs),
                        static_cast<long long>(m_handoverNs));
        std::fflush(stdout);
    }

    TSessionForm &m_window;
    QTextBrowser *m_transcript;
    bool m_inside = false;
    bool m_painted = false;
    int m_lastReported = 0;
    qint64 m_handoverNs = 0;
};

// Sender: notes when Alt+S reaches the application, as a real key press from
// the X server would.
class KeyProbe : public QObject
{
public:
    qint64 pressedNs = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A shortcut is matched before its key press would be delivered.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_S && key->modifiers() == Qt::AltModifier && pressedNs == 0)
                pressedNs = StartupProbe::monotonicNs();
        }
        return false;
    }
};

int runClient(int argc, char **argv, quint16 port, bool sending)
{
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);
    Application::setQuitOnLastWindowClosed(false);
    InstallationSettings installation;
    installation.messagingPort = port;
    TMainForm form({u"/noau"_s}, installation);
    const Role &role = sending ? sender : receiver;
    TSessionForm *window = signInAndOpen(form, port, role);
    if (!window) {
        std::fprintf(stderr, "%s: no sign-in or no conversation window\n", role.userid.constData());
        return 1;
    }
    QApplication::setActiveWindow(window);
    QTest::qWait(300); // the first paint and its fonts are not the message's cost
    std::unique_ptr<PaintProbe> paintProbe;
    if (!sending)
        paintProbe = std::make_unique<PaintProbe>(*window);
    std::printf("ready\n");
    std::fflush(stdout);
    if (!sending)
        return Application::exec(); // until the driver ends it

    // Waits for the driver's go, given once the receiver is ready too.
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    auto *input = named<QPlainTextEdit>(*window, "SendText");
    KeyProbe keys;
    qApp->installEventFilter(&keys);
    for (int n = 1; n <= warmUpMessages + measuredMessages; ++n) {
        input->setPlainText(QString::fromUtf8(messageWord) + u' ' + QString::number(n));
        keys.pressedNs = 0;
        QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
        // Sent once the box is empty again.
        if (!QTest::qWaitFor([&] { return input->toPlainText().isEmpty(); }, 5000) || keys.pressedNs == 0) {
            std::fprintf(stderr, "Alt+S did not send message %d (active %d, pressed %d, left '%s')\n", n,
                         QApplication::activeWindow() == window, keys.pressedNs != 0, qPrintable(input->toPlainText()));
            return 1;
        }
        std::printf("pressed %d %lld\n", n, static_cast<long long>(keys.pressedNs));
        std::fflush(stdout);
        QTest::qWait(intervalMs);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return Application::exec();
}

struct Client
{
    QTemporaryDir home;
    PrivateDisplay::Server x;
    QProcess process;

    bool start(quint16 port, bool sending)
    {
        if (!x.start())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, x.display());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {sending ? u"--send"_s : u"--receive"_s, QString::number(port)});
        return process.waitForStarted(10000);
    }

    // The next line the client prints, or an empty one after timeoutMs.
    QByteArray line(int timeoutMs)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(timeoutMs))
                return {};
        return process.readLine().trimmed();
    }

    ~Client()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchStandIn::Data data = BenchStandIn::demoData();
    BenchStandIn::setRecharge(data, sender.userid, 100000);
    BenchStandIn::Server standIn;
    if (!standIn.start(data)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    Client receiving, sending;
    if (!receiving.start(standIn.messagingPort(), false) || !sending.start(standIn.messagingPort(), true)
        || receiving.line(30000) != "ready" || sending.line(30000) != "ready") {
        std::fprintf(stderr, "the clients did not sign in\n");
        return 1;
    }
    const BenchStandIn::RoundTrip roundTrip = BenchStandIn::loopbackRoundTrip(1000);

    sending.process.write("go\n");
    QHash<int, qint64> pressed, painted, handedOver;
    bool senderDone = false;
    while (!senderDone || painted.size() < pressed.size()) {
        bool progress = false;
        while (sending.process.canReadLine() || sending.process.waitForReadyRead(5)) {
            const QList<QByteArray> fields = sending.line(0).split(' ');
            progress = true;
            if (fields.value(0) == "done")
                senderDone = true;
            else if (fields.size() == 3 && fields[0] == "pressed")
                pressed.insert(fields[1].toInt(), fields[2].toLongLong());
            if (!sending.process.canReadLine())
                break;
        }
        while (receiving.process.canReadLine() || receiving.process.waitForReadyRead(5)) {
            const QList<QByteArray> fields = receiving.line(0).split(' ');
            progress = true;
            if (fields.size() == 4 && fields[0] == "painted") {
                painted.insert(fields[1].toInt(), fields[2].toLongLong());
                handedOver.insert(fields[1].toInt(), fields[3].toLongLong());
            }
            if (!receiving.process.canReadLine())
                break;
        }
        if (sending.process.state() != QProcess::Running || receiving.process.state() != QProcess::Running) {
            std::fprintf(stderr, "a client ended early\n");
            return 1;
        }
        static int idleRounds = 0;
        idleRounds = progress ? 0 : idleRounds + 1;
        if (idleRounds > 1000) { // about 10 s without a line
            std::fprintf(stderr, "no progress: %d pressed, %d painted\n", int(pressed.size()), int(painted.size()));
            return 1;
        }
    }

    std::vector<double> total, toHandover, handoverToPaint;
    for (int n = warmUpMessages + 1; n <= warmUpMessages + measuredMessages; ++n) {
        if (!pressed.contains(n) || !painted.contains(n)) {
            std::fprintf(stderr, "message %d was not painted\n", n);
            return 1;
        }
        total.push_back(double(painted[n] - pressed[n]) / 1e6);
        toHandover.push_back(double(handedOver[n] - pressed[n]) / 1e6);
        handoverToPaint.push_back(double(painted[n] - handedOver[n]) / 1e6);
    }
    const double median = percentile(total, 0.5), p95 = percentile(total, 0.95), p99 = percentile(total, 0.99);
    std::printf("%d messages, Alt+S handled at the sender to the entry painted at the receiver "
                "(xcb, one private Xvfb each):\n",
                measuredMessages);
    std::printf("  median %.2f ms, 95th %.2f ms, 99th %.2f ms, max %.2f ms\n", median, p95, p99,
                *std::max_element(total.begin(), total.end()));
    std::printf("  of which key press to the receiver's UI thread: median %.2f ms, 99th %.2f ms\n",
                percentile(toHandover, 0.5), percentile(toHandover, 0.99));
    std::printf("  and from there to painted: median %.2f ms, 99th %.2f ms\n", percentile(handoverToPaint, 0.5),
                percentile(handoverToPaint, 0.99));
    std::printf("loopback TCP round trip (reference, same run): median %.3f ms, 99th %.3f ms\n", roundTrip.medianMs,
                roundTrip.p99Ms);
    std::printf("above the round trip: median %.2f frames (target <= 1), 99th %.2f frames (target <= 2)\n",
                (median - roundTrip.medianMs) / frameMs, (p99 - roundTrip.medianMs) / frameMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && (std::strcmp(argv[1], "--send") == 0 || std::strcmp(argv[1], "--receive") == 0))
        return runClient(argc, argv, quint16(std::atoi(argv[2])), std::strcmp(argv[1], "--send") == 0);
    return runDriver(argc, argv);
}
