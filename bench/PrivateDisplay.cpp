/*
 * Gives a caller an Xvfb of its own and can run the calling program a second time on it. The first
 * process launches that run, waits and passes on its exit code; the second recognises itself by an
 * environment variable and goes back to its caller to measure.
 */
#include "bench/PrivateDisplay.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace PrivateDisplay {

bool Server::start()
{
    // -displayfd 1: Xvfb picks a free display and names it on stdout.
    m_server.start(u"Xvfb"_s,
                   {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1024x768x24"_s, u"-nolisten"_s, u"tcp"_s});
    if (!m_server.waitForStarted(5000))
        return false;
    // Output may arrive in pieces, so this waits for the whole line; the 10 s limit counts anew
    // for each wait.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(10000))
            return false;
    }
    m_display = u":"_s + QString::fromLatin1(m_server.readLine().trimmed());
    return true;
}

Server::~Server()
{
    m_server.terminate();
    m_server.waitForFinished(5000);
}

int rerunOnIt(int argc, char **argv)
{
    const QString marker = u"BRASTOVEL_BENCH_ON_PRIVATE_DISPLAY"_s;
    if (qEnvironmentVariableIsSet(marker.toLatin1().constData()))
        return -1;
    // Built only past the marker check, so the measuring run can still create its own application
    // object.
    QCoreApplication app(argc, argv);
    Server x;
    if (!x.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, x.display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(marker, u"1"_s);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit)
        return 1;
    std::printf("(xcb on a private Xvfb, %s)\n", qPrintable(x.display()));
    return run.exitCode();
}

} // namespace PrivateDisplay
