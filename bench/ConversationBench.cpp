// The conversation windows under load, against a scripted server on loopback:
// incoming "H:" lines from the socket to their transcripts, resident memory
// per open window, and a long transcript's append cost and memory.
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int contactCount = 20;
constexpr int incomingLines = 1000;
constexpr int transcriptEntries = 10000;

// The kernel gives the figure in kB, so "VmRSS: 20480 kB" becomes 20.0. An unreadable file or a
// missing line gives 0.
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Handling one event may post others, such as a paint after a layout, so a single pass might leave
// work behind.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The contact list and the "H:" lines both take the number from here, which is what ties a line to
// its contact.
QByteArray port(int contact)
{
    return QByteArray::number(2000 + contact);
}

} // namespace

int main(int argc, char **argv)
{
    // A result of 0 or more is an exit code to pass on. This comes before Application, which would
    // open the display.
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QTemporaryDir config;
    // Set before Application exists, so that settings are looked up in the temporary folder and
    // not in the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);

    ScriptedServer server;
    TMainForm form({u"/noau"_s});
    form.connection()->Host = u"127.0.0.1"_s;
    form.connection()->Port = server.port();
    form.connection()->Userid = "bench";
    form.connection()->Password = "pw";
    form.conversations().setArrivalNotices({});
    QByteArray contacts = "AC:";
    // Contact 3 becomes "0,Contact3,01012341003,V,2003,0/".
    for (int c = 0; c < contactCount; ++c)
        contacts +=
            "0,Contact" + QByteArray::number(c) + ",0101234" + QByteArray::number(1000 + c) + ",V," + port(c) + ",0/";
    server.accept().answerSignIn("LO:bench,pw", "GR:", contacts).sendLine("RV:5");
    if (!form.connection()->Connect() || !server.waitDone()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Keeps the work that follows the sign-in out of the memory baseline.
    settle();

    // One window per contact, each opened by its first message.
    const double before = residentMb();
    for (int c = 0; c < contactCount; ++c)
        server.sendLine("H:" + port(c) + ":hello");
    server.waitDone();
    // The windows open on this thread, so the wait has to run its events.
    if (!QTest::qWaitFor([&] { return form.SessionList().size() == contactCount; })) {
        std::fprintf(stderr, "the windows did not open\n");
        return 1;
    }
    settle();
    const double windows = residentMb();
    // The baseline precedes the first message, so the average also carries whatever is loaded
    // once, with the first window.
    std::printf("resident memory per open conversation window: %.2f MB (%d windows, %.1f MB in all)\n",
                (windows - before) / contactCount, contactCount, windows - before);

    // Each line from the server's write until its entry is in the transcript.
    std::vector<double> perLine;
    for (int i = 0; i < incomingLines; ++i) {
        // Relies on SessionList() holding the windows in contact order, the order in which the
        // greetings were sent. The loop below watches this window alone and would not end if the
        // line went to another.
        TSessionForm *window = form.SessionList().at(i % contactCount);
        // Read before the line is sent, or its arrival could be missed.
        const qsizetype entries = window->transcript().size();
        QElapsedTimer timer;
        timer.start();
        server.sendLine("H:" + port(i % contactCount) + ":line " + QByteArray::number(i) + "<br>second part");
        while (window->transcript().size() == entries)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        perLine.push_back(timer.nsecsElapsed() / 1e6);
    }
    server.waitDone();
    std::printf("%d incoming lines for %d contacts, socket to transcript: median %.3f ms, max %.3f ms\n", incomingLines,
                contactCount, median(perLine), *std::max_element(perLine.begin(), perLine.end()));

    // A long transcript: the last thousand entries cost about what the first did.
    TSessionForm *window = form.SessionList().first();
    // Shown and settled first, so that neither the memory baseline nor the first block includes
    // bringing the window up.
    window->showNormal();
    settle();
    const double transcriptBefore = residentMb();
    std::vector<double> blocks;
    QElapsedTimer block;
    block.start();
    for (int i = 1; i <= transcriptEntries; ++i) {
        // Goes straight to the window, so no socket time is in the blocks.
        window->ReceiveText("entry " + QByteArray::number(i) + " with some words of a usual length");
        QCoreApplication::processEvents();
        // Gives ten blocks. The clock restarts after each, so the first covers entries 1 to 1000
        // and the last 9001 to 10000; a ratio near 1 means the cost does not grow with the
        // transcript.
        if (i % 1000 == 0) {
            blocks.push_back(block.nsecsElapsed() / 1e6);
            block.restart();
        }
    }
    settle();
    std::printf("%d entries appended to one transcript: first 1000 %.1f ms, last 1000 %.1f ms (ratio %.2f)\n",
                transcriptEntries, blocks.front(), blocks.back(), blocks.back() / blocks.front());
    std::printf("resident memory added by the %d-entry transcript: %.1f MB\n", transcriptEntries,
                residentMb() - transcriptBefore);
    return 0;
}
