#include "client/shell/TerminationSignals.h"

#include <QList>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int handledSignals[] = {SIGTERM, SIGHUP};

// Kept open for the whole process: a handler may still run while the last
// watcher goes.
int wakePipe[2] = {-1, -1};
QSocketNotifier *wakeNotifier = nullptr;
QList<TerminationSignals *> watchers;

extern "C" void onTerminationSignal(int number)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals)
        sigaction(number, &action, nullptr);
}

void deliver()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(wakePipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const QList<TerminationSignals *> current = watchers; // a slot may free a watcher
            for (TerminationSignals *watcher : current) {
                if (watchers.contains(watcher))
                    Q_EMIT watcher->received(numbers[i]);
            }
        }
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Without the pipe the signals keep their default action; the program
    // itself runs on.
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (watchers.isEmpty()) {
        wakeNotifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read);
        QObject::connect(wakeNotifier, &QSocketNotifier::activated, wakeNotifier, &deliver);
        setHandler(&onTerminationSignal);
    }
    watchers.append(this);
}

TerminationSignals::~TerminationSignals()
{
    if (!watchers.removeOne(this) || !watchers.isEmpty())
        return;
    setHandler(SIG_DFL);
    delete wakeNotifier;
    wakeNotifier = nullptr;
}
