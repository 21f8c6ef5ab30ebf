// The client's start-up: from process start to a shown main window, and its
// resident memory once idle. Runs the real main window with throwaway
// settings and "/noau" (no update host is asked).
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

// Seconds since this process started, from /proc (10 ms resolution).
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double started = fields.value(19).toDouble() / sysconf(_SC_CLK_TCK); // field 22 of the whole line
    return uptime.readAll().split(' ').value(0).toDouble() - started;
}

QByteArray statusValue(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed();
    return {};
}

// Resident kB of the mappings whose path contains name (0 when none).
long residentOf(const QByteArray &name)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    long kb = 0;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A mapping's header starts with its address; its fields with a capital.
        if (!line.isEmpty() && !(line.at(0) >= 'A' && line.at(0) <= 'Z'))
            inside = line.contains(name);
        else if (inside && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return kb;
}

// Child processes of this one, such as the web engine's renderer.
int childProcesses()
{
    int count = 0;
    const QByteArray self = QByteArray::number(getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) == self)
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Brastovel"));

    auto *form = new TMainForm({QStringLiteral("/noau")});
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return 1;
    const double shownMs = sinceMain.nsecsElapsed() / 1e6;
    const double fromProcessStart = secondsSinceProcessStart();

    QTest::qWait(2000); // idle
    std::printf("start-up to shown main window: %.1f ms from main(), %.0f ms from process start\n", shownMs,
                fromProcessStart * 1000);
    std::printf("resident memory once idle: %s (peak %s)\n", statusValue("VmRSS:").constData(),
                statusValue("VmHWM:").constData());
    std::printf("web engine libraries resident: %ld kB; child processes (web engine renderer): %d\n",
                residentOf("libQt6WebEngine"), childProcesses());
    delete form;
    return 0;
}
