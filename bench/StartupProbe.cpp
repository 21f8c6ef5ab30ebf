#include "bench/StartupProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>

namespace {

QByteArray procFile(const char *name)
{
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long residentKb()
{
    for (const QByteArray &line : procFile("/proc/self/status").split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The Mesa driver and what it drags in (glvnd's dispatch stubs do not count).
bool glDriverMapped()
{
    const QByteArray maps = procFile("/proc/self/maps");
    return maps.contains("libLLVM") || maps.contains("_dri.so") || maps.contains("libGLX_mesa")
           || maps.contains("libgallium");
}

} // namespace

namespace StartupProbe {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int reportShown(QWidget &window)
{
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    const qint64 shownAt = monotonicNs();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu); // all threads, up to shown
    const qint64 cpuNs = qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    // exit(), not quit(): quit() asks the windows, and the client's refuses.
    QTimer::singleShot(idleMs, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    std::printf("%lld %lld %ld %d\n", static_cast<long long>(shownAt), static_cast<long long>(cpuNs), residentKb(),
                glDriverMapped() ? 1 : 0);
    return 0;
}

} // namespace StartupProbe
