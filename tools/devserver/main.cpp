// brastovel-devserver: the local stand-in for the messaging server, the web
// host and the update host.
#include "DemoUpdate.h"
#include "DevServer.h"
#include "PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

using namespace devserver;

namespace {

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
    std::string password;
    std::getline(std::cin, password);
    std::cout << PasswordHash::make(QByteArray::fromStdString(password)).toStdString() << std::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brastovel-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Brastovel messaging server, web host and update host (127.0.0.1)."));
    parser.addHelpOption();
    const QString defaultData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/brastovel-devserver");
    parser.addOptions({
        {QStringLiteral("messaging-port"), QStringLiteral("Messaging port (0: any free one)."),
         QStringLiteral("port"), QStringLiteral("8000")},
        {QStringLiteral("http-port"), QStringLiteral("Web and update host port (0: any free one)."),
         QStringLiteral("port"), QStringLiteral("8080")},
        {QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("folder"), defaultData},
        {QStringLiteral("update-dir"),
         QStringLiteral("Folder served as /brastovel/ (default: update in the data folder)."),
         QStringLiteral("folder")},
        {QStringLiteral("ping-interval"), QStringLiteral("Seconds between pings."),
         QStringLiteral("seconds"), QStringLiteral("20")},
        {QStringLiteral("offer-update"),
         QStringLiteral("Offer a signed newer version (%1) in the update folder.").arg(DemoUpdate::version)},
        {QStringLiteral("clock-file"),
         QStringLiteral("For tests: take the present time for reserved sends from this file (ISO 8601 local "
                        "date-time, read at each look; the system clock while the file holds none)."),
         QStringLiteral("file")},
        {QStringLiteral("hash-password"),
         QStringLiteral("Read a password from standard input, print its hash for the data file, and exit.")},
    });
    parser.process(app);
    if (parser.isSet(QStringLiteral("hash-password")))
        return hashPassword();

    try {
        DevServerOptions options;
        options.messagingPort = portValue(parser, QStringLiteral("messaging-port"));
        options.httpPort = portValue(parser, QStringLiteral("http-port"));
        options.dataFolder = parser.value(QStringLiteral("data"));
        options.updateFolder = parser.value(QStringLiteral("update-dir"));
        bool ok = false;
        const int seconds = parser.value(QStringLiteral("ping-interval")).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            throw std::runtime_error("ping interval must be 1 to 3600 seconds");
        options.pingIntervalMs = seconds * 1000;
        options.offerUpdate = parser.isSet(QStringLiteral("offer-update"));
        options.clockFile = parser.value(QStringLiteral("clock-file"));
        options.updaterProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick");

        DevServer server(options);
        server.start();
        QTextStream out(stdout);
        out << "messaging-port=" << server.messagingPort() << '\n'
            << "http-port=" << server.httpPort() << '\n'
            << "data=" << server.dataFile() << '\n'
            << "update-dir=" << server.updateFolder() << '\n';
        out.flush();
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "brastovel-devserver: %s\n", e.what());
        return 1;
    }
}
