#include "client/shell/TerminationSignals.h"

#include <QList>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

// Ctrl+C in the terminal ends the program like the session's end does.
const int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Those the program was started with ignored stay so (nohup, a background
// job of a script): whoever started it asked for that.
bool inheritedIgnored[std::size(handledSignals)] = {};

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
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        if (!inheritedIgnored[i])
            sigaction(handledSignals[i], &action, nullptr);
    }
}

void noteIgnored()
{
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        struct sigaction current = {};
        inheritedIgnored[i] = handledSignals[i] != SIGTERM && sigaction(handledSignals[i], nullptr, &current) == 0
                              && current.sa_handler == SIG_IGN;
    }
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
        noteIgnored();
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
