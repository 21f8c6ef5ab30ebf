// brastovel-devserver: the local stand-in for the messaging server, the web
// host and the update host.
#include "DemoUpdate.h"
#include "DevServer.h"
#include "PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace devserver;

namespace {

// Empty, negative or non-numeric text leaves ok false. The range is checked before the cast,
// because 65536 would otherwise wrap to 0, which asks for any free port. The exception is caught
// in main and ends the program with exit code 1.
quint16 portValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535)
        throw std::runtime_error("not a port number: " + parser.value(name).toStdString());
    return static_cast<quint16>(value);
}

// Prints the hash of a password read from standard input, for the data file.
int hashPassword()
{
    // getline drops the newline, so it does not become part of the hashed password.
    std::string password;
    std::getline(std::cin, password);
    std::cout << PasswordHash::make(QByteArray::fromStdString(password)).toStdString() << std::endl;
    return 0;
}

// The event loop watches index 0 and the signal handler writes to index 1. The pair is global
// because a signal handler is given no context of its own; both stay -1 until quitOnStopSignals
// has run.
int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    // A signal handler may call only async-signal-safe functions: write is one,
    // QCoreApplication::quit is not. The value of the byte does not matter, its arrival makes the
    // other end readable.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (systemd, kill) and SIGINT end the event loop, so the changes still
// queued are stored before the program ends.
void quitOnStopSignals(QCoreApplication &app)
{
    // The sockets must exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"brastovel-devserver"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Local stand-in for the Brastovel messaging server, web host and update host (127.0.0.1)."_s);
    parser.addHelpOption();
    const QString defaultData =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/brastovel-devserver"_s;
    parser.addOptions({
        {u"messaging-port"_s, u"Messaging port (0: any free one)."_s, u"port"_s, u"8000"_s},
        {u"http-port"_s, u"Web and update host port (0: any free one)."_s, u"port"_s, u"8080"_s},
        {u"data"_s, u"Data folder (holds the SQLite database devserver.sqlite)."_s, u"folder"_s, defaultData},
        {u"database"_s,
         u"Keep the data in this PostgreSQL database instead of SQLite: postgresql://user@host:port/name (the "
         "password from ~/.pgpass or PGPASSWORD)."_s,
         u"url"_s},
        {u"update-dir"_s, u"Folder served as /brastovel/ (default: update in the data folder)."_s, u"folder"_s},
        {u"ping-interval"_s, u"Seconds between pings."_s, u"seconds"_s, u"20"_s},
        {u"offer-update"_s, u"Offer a signed newer version (%1) in the update folder."_s.arg(DemoUpdate::version)},
        {u"clock-file"_s,
         QStringLiteral("For tests: take the present time for reserved sends from this file (ISO 8601 local "
                        "date-time, read at each look; the system clock while the file holds none)."),
         u"file"_s},
        {u"phone-simulator"_s,
         u"Serve the phone simulator (/phone) to this machine: every text sent to a phone, find-id answers "
         "included, and answering as any phone. For development only."_s},
        {u"hash-password"_s, u"Read a password from standard input, print its hash for the data file, and exit."_s},
        {u"export-json"_s,
         u"Write the data (of --data or --database) to this file in the format of devserver.json, and exit."_s,
         u"file"_s},
    });
    // process() ends the program itself for --help or an unknown option. Hashing a password uses
    // no other option, so it comes before any of them is checked.
    parser.process(app);
    if (parser.isSet(u"hash-password"_s))
        return hashPassword();

    try {
        DevServerOptions options;
        options.messagingPort = portValue(parser, u"messaging-port"_s);
        options.httpPort = portValue(parser, u"http-port"_s);
        options.dataFolder = parser.value(u"data"_s);
        options.databaseUrl = parser.value(u"database"_s);
        options.updateFolder = parser.value(u"update-dir"_s);
        bool ok = false;
        const int seconds = parser.value(u"ping-interval"_s).toInt(&ok);
        // The upper limit also keeps the product below well within an int: 3600 seconds give
        // 3600000 ms.
        if (!ok || seconds < 1 || seconds > 3600)
            throw std::runtime_error("ping interval must be 1 to 3600 seconds");
        options.pingIntervalMs = seconds * 1000;
        options.offerUpdate = parser.isSet(u"offer-update"_s);
        options.clockFile = parser.value(u"clock-file"_s);
        options.phoneSimulator = parser.isSet(u"phone-simulator"_s);
        options.updaterProgram = QCoreApplication::applicationDirPath() + u"/tarnwick"_s;
        // The export comes after the data options are filled in, since they say which store to
        // read, and returns before any port is opened here.
        if (parser.isSet(u"export-json"_s)) {
            DevServer::exportData(options, parser.value(u"export-json"_s));
            return 0;
        }

        // The handlers are in place before the server starts, so a signal during the start waits
        // as a byte until the event loop runs.
        quitOnStopSignals(app);
        // Declared after app and therefore destroyed before it, once exec() has returned.
        DevServer server(options);
        server.start();
        QTextStream out(stdout);
        // The ports are read back from the server, because an option of 0 leaves the choice open.
        // Without the flush, a program reading this output through a pipe could wait in vain,
        // since exec() returns only at the end.
        out << "messaging-port=" << server.messagingPort() << '\n'
            << "http-port=" << server.httpPort() << '\n'
            << "database=" << server.database() << '\n'
            << "update-dir=" << server.updateFolder() << '\n';
        out.flush();
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "brastovel-devserver: %s\n", e.what());
        return 1;
    }
}
