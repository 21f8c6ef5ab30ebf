// The stand-in under load: 1,000 clients signed in over loopback, 200 texts a
// second among them for a fixed time, once with SQLite and once with
// PostgreSQL (when its server programs are installed). Prints the server's
// CPU use, its resident memory per idle connection, and the median and 99th
// percentile of the delivery latency (sent by one client, read by another).
#include "DevServerProcess.h"
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int clientCount = 1000;
constexpr int textsPerSecond = 200;
// At 200 a second this makes 3000 texts, three from each client.
constexpr int loadSeconds = 15;
constexpr int signInTimeoutMs = 180000;
// How long the last texts may take to arrive once sending has stopped.
constexpr int drainMs = 5000;
// Sign-ins under way at once: the server holds attempts of one address to 64.
constexpr int signInWindow = 32;
// Both the hash in the accounts and the clients' "LO:" lines are made from this, so they agree.
const QByteArray password = QByteArrayLiteral("load-pw");

// Padded to four digits: 7 gives "u0007".
QString userid(int i)
{
    return u"u%1"_s.arg(i, 4, 10, QLatin1Char('0'));
}

QString phone(int i)
{
    return u"0101000%1"_s.arg(i, 4, 10, QLatin1Char('0'));
}

// Each user knows the next and the one before, so a text between them is
// delivered as "H:" (port 10000 + the other's number).
QByteArray loadData()
{
    // Only a failure is negative: a repeated call gives 1, and this runs once for each database.
    // The empty result makes prepare() fail.
    if (sodium_init() < 0)
        return {};
    // One hash serves all the accounts, so it is computed once and not 1000 times.
    char hash[crypto_pwhash_STRBYTES];
    // Cheap on purpose: the sign-ins are not what is measured.
    if (crypto_pwhash_str(hash, password.constData(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN)
        != 0)
        return {};
    QJsonArray accounts;
    for (int i = 0; i < clientCount; ++i) {
        QJsonArray contacts;
        // The users form a ring: user 0 gets 1 and 999, user 999 gets 0 and 998. Adding
        // clientCount before the - 1 keeps the remainder from going negative.
        for (int j : {(i + 1) % clientCount, (i + clientCount - 1) % clientCount})
            contacts.append(QJsonObject{{u"group"_s, 0},
                                        {u"nickname"_s, userid(j)},
                                        {u"phone"_s, phone(j)},
                                        {u"virtualNumber"_s, u""_s},
                                        {u"userPort"_s, QString::number(10000 + j)},
                                        {u"flag"_s, 0}});
        accounts.append(QJsonObject{{u"userid"_s, userid(i)},
                                    {u"passwordHash"_s, QString::fromLatin1(hash)},
                                    {u"phone"_s, phone(i)},
                                    {u"recharge"_s, 1000000},
                                    {u"groups"_s, QJsonArray()},
                                    {u"contacts"_s, contacts}});
    }
    return QJsonDocument(QJsonObject{{u"accounts"_s, accounts}}).toJson(QJsonDocument::Compact);
}

// Gives -1 when the process or the line cannot be found.
qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name may itself contain spaces and parentheses, so only the last ')' is a sure
    // place to split from.
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // The list starts at the line's third field, so 11 and 12 are fields 14 and 15, the user and
    // system time. At 100 ticks a second, 250 ticks are 2.5 s.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// One scripted client: signs in, then sends and reads texts.
class LoadClient
{
public:
    // The clock and the latencies are shared by all clients and have to outlive them. The lambdas
    // hold this, so a client must stay at its address; measure() keeps each in a unique_ptr.
    LoadClient(int index, const QElapsedTimer &clock, std::vector<qint64> &latencies)
        : m_index(index)
        , m_clock(clock)
        , m_latencies(latencies)
    {
        QObject::connect(&m_socket, &QTcpSocket::connected,
                         [this] { m_socket.write("LO:" + userid(m_index).toLatin1() + ',' + password + "\r\n"); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
    }

    void connectTo(quint16 port)
    {
        // Set before the connection is made, so that the next call of allSignedIn counts this
        // client as under way and does not start it again.
        m_started = true;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool started() const { return m_started; }
    bool signedIn() const { return m_signedIn; }
    bool refused() const { return m_refused; }

    void sendText()
    {
        // The port names the receiver as the contact list does: client 999 writes to "H:10000:".
        // The text is the sending time on the shared clock, from which the receiver works out the
        // delay.
        const int to = (m_index + 1) % clientCount;
        m_socket.write("H:" + QByteArray::number(10000 + to) + ":t" + QByteArray::number(m_clock.nsecsElapsed())
                       + "\r\n");
    }

private:
    void read()
    {
        m_buffer += m_socket.readAll();
        // A read may end in the middle of a line: whole lines are handled, and the rest waits in
        // m_buffer for the next read.
        for (qsizetype end; (end = m_buffer.indexOf("\r\n")) >= 0;) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            handle(line);
        }
    }

    // Each answer brings on the next request: "R:ak" is followed by "GC:", "GR:" by "AC:", "AC:"
    // by "RC:", and only "RV:" counts as signed in. Pings are answered at any time.
    void handle(const QByteArray &line)
    {
        if (line == "R:ak")
            m_socket.write("GC:\r\n");
        else if (line.startsWith("GR:"))
            m_socket.write("AC:\r\n");
        else if (line.startsWith("AC:"))
            m_socket.write("RC:\r\n");
        else if (line.startsWith("RV:"))
            m_signedIn = true;
        else if (line.startsWith("R:n"))
            m_refused = true;
        else if (line == "ping")
            m_socket.write("pong\r\n");
        else if (line.startsWith("H:")) {
            // "H:10004:t5000000" read at 7000000 ns gives 2000000 ns, or 2 ms. A text without ":t"
            // is not counted.
            const qsizetype at = line.indexOf(":t");
            if (at > 0)
                m_latencies.push_back(m_clock.nsecsElapsed() - line.mid(at + 2).toLongLong());
        }
    }

    int m_index;
    const QElapsedTimer &m_clock;
    std::vector<qint64> &m_latencies;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_signedIn = false;
    bool m_refused = false;
};

// Does not tell whether done() came true or the time ran out, so callers check for themselves. The
// clients' sockets are served from here; with a done() that stays false, this is a pause in which
// pings are still answered.
void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Needs ascending values in nanoseconds and gives milliseconds. Of 3000 values, 0.5 picks entry
// 1500, and 1.0 is held to the last, 2999.
double percentile(std::vector<qint64> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
    return double(sorted[at]) / 1e6;
}

// Runs the load against a started server; false when it could not be set up.
bool measure(const char *name, DevServerProcess &server)
{
    const qint64 pid = server.process().processId();
    waitUntil([] { return false; }, 500);
    const qint64 idleBefore = residentKiB(pid);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> latencies;
    latencies.reserve(size_t(textsPerSecond) * loadSeconds);
    // Declared after clock and latencies, which the clients refer to, so that they are destroyed
    // first.
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<LoadClient>(i, clock, latencies));
    // A test with a side effect: each call also starts waiting clients, so waitUntil() drives the
    // whole sign-in by calling it again and again. A refusal gives true to end the wait at once.
    const auto allSignedIn = [&] {
        int underWay = 0;
        bool all = true;
        for (const auto &c : clients) {
            if (c->refused())
                return true; // reported below
            if (!c->signedIn()) {
                all = false;
                underWay += c->started() ? 1 : 0;
            }
        }
        // With 30 sign-ins under way, the first two clients not yet started are connected.
        for (auto it = clients.begin(); it != clients.end() && underWay < signInWindow; ++it)
            if (!(*it)->started()) {
                (*it)->connectTo(server.messagingPort());
                ++underWay;
            }
        return all;
    };
    waitUntil(allSignedIn, signInTimeoutMs);
    const double signInSeconds = double(clock.elapsed()) / 1000;
    // Looked for separately, because the test above is also true after a refusal.
    const bool refused = std::any_of(clients.begin(), clients.end(), [](const auto &c) { return c->refused(); });
    if (refused || !allSignedIn()) {
        std::fprintf(stderr, "%s: not every client signed in within %d s%s\n", name, signInTimeoutMs / 1000,
                     refused ? " (a sign-in was refused)" : "");
        return false;
    }
    waitUntil([] { return false; }, 2000); // settle
    const qint64 idleAfter = residentKiB(pid);

    // Read after the sign-ins and the pause, so that only the load is counted.
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer load;
    load.start();
    int sent = 0;
    const int total = textsPerSecond * loadSeconds;
    QTimer pacer;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        // As many as the elapsed time calls for, so the rate holds when a tick is late.
        const qint64 due = qMin<qint64>(total, load.elapsed() * textsPerSecond / 1000);
        // 7919 shares no factor with 1000, so any 1000 texts in a row come from 1000 different
        // clients: 0, 919, 838 and so on.
        for (; sent < due; ++sent)
            clients[size_t((sent * 7919) % clientCount)]->sendText();
    });
    // One text falls due every 5 ms; after a gap of 50 ms, ten are sent together.
    pacer.start(5);
    waitUntil([&] { return sent >= total; }, loadSeconds * 1000 + 5000);
    pacer.stop();
    // Ends as soon as every text has arrived. Any still missing after 5 s show in the report as
    // fewer delivered than sent.
    waitUntil([&] { return latencies.size() >= size_t(sent); }, drainMs);
    // Wall and CPU time cover the same span, including the wait for the last texts, so their
    // quotient is the share of a core. The printed rate is lowered by that wait too.
    const double loadWall = double(load.elapsed()) / 1000;
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const qint64 rssLoaded = residentKiB(pid);

    // percentile() and the use of back() as the maximum both depend on this order.
    std::sort(latencies.begin(), latencies.end());
    std::printf("%s\n", name);
    std::printf("  %d clients signed in after %.1f s\n", clientCount, signInSeconds);
    std::printf("  resident memory: %lld KiB before the clients, %lld KiB with them idle: %.1f KiB per idle "
                "connection; %lld KiB after the load\n",
                idleBefore, idleAfter, double(idleAfter - idleBefore) / clientCount, rssLoaded);
    std::printf("  load: %d texts in %.1f s (%.0f per second), %zu delivered\n", sent, loadWall, sent / loadWall,
                latencies.size());
    std::printf("  server CPU: %.2f s in %.1f s = %.1f %% of one core\n", cpu, loadWall, 100 * cpu / loadWall);
    std::printf("  delivery latency: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                latencies.empty() ? 0 : double(latencies.back()) / 1e6);
    std::fflush(stdout);
    clients.clear();
    return true;
}

bool prepare(DevServerProcess &server)
{
    // An empty loadData() writes 0 bytes and so counts as a failure. The file is closed on return,
    // before start() is called.
    QFile data(QDir(server.dataFolder()).filePath(u"devserver.json"_s));
    return data.open(QIODevice::WriteOnly) && data.write(loadData()) > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + u"/../bin/brastovel-devserver"_s;
    int status = 0;
    {
        // The block destroys this server before the PostgreSQL part begins.
        DevServerProcess server(program);
        if (!prepare(server) || !server.start()) {
            std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(server.error()));
            return 1;
        }
        // A failed measurement sets the exit code but does not keep the PostgreSQL run from taking
        // place.
        status |= measure("SQLite", server) ? 0 : 1;
    }
    // Not a failure: the exit code stays that of the SQLite run.
    if (PostgresServer::binaries().isEmpty()) {
        std::printf("PostgreSQL: skipped, its server programs are not installed (apt-get install postgresql)\n");
        return status;
    }
    PostgresServer postgres;
    const QString error = postgres.start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cannot start PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    // Declared after postgres and so destroyed before it, while its database is still there.
    DevServerProcess server(program);
    if (!prepare(server) || !server.start({u"--database"_s, postgres.url()})) {
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(server.error()));
        return 1;
    }
    status |= measure("PostgreSQL", server) ? 0 : 1;
    return status;
}
