// The group-send window with 2,000 contacts: opening it and moving every
// contact to the recipients, then building and writing the "PS:" line for all
// of them to a loopback server. Prints the times (targets: 100 ms, 10 ms).
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "client/groupsend/TGroupSend.h"
#include "client/messaging/TBRV.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ScriptedServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int contactCount = 2000;
constexpr int runs = 20;

} // namespace

int main(int argc, char **argv)
{
    // A result of zero or more ends this process with that code; only a negative one lets the
    // bench go on here. The call stands before the QApplication, which connects to its display as
    // it is constructed.
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QApplication app(argc, argv);
    ScriptedServer server;
    server.accept();
    TBRV connection(nullptr);
    connection.Host = u"127.0.0.1"_s;
    connection.Port = server.port();
    if (!connection.Connect() || !server.waitDone()) {
        std::fprintf(stderr, "no connection to the loopback server\n");
        return 1;
    }
    // The server's script so far only accepts the connection and no sign-in lines are exchanged,
    // so the signed-in state is set by hand.
    connection.markSignedIn();

    std::vector<ABuddy> contacts;
    // Built in the order the contacts are added, so the recipients must keep that order too:
    // PS:0,100000,100001 and so on to 101999:bench, 14,010 bytes in all.
    QByteArray expected = "PS:0";
    for (int i = 0; i < contactCount; ++i) {
        ABuddy contact;
        // Groups 1 to 20 in turn, 100 contacts each: contact 19 goes to group 20 and contact 20 to
        // group 1 again.
        contact.GroupNum = 1 + i % 20;
        contact.NickName = "\xc8\xab\xb1\xe6\xb5\xbf" + QByteArray::number(i); // 홍길동N
        contact.Phone = "010" + QByteArray::number(10000000 + i);
        contact.UserPort = QByteArray::number(100000 + i);
        expected += ',' + contact.UserPort;
        contacts.push_back(contact);
    }
    expected += ":bench";

    std::vector<double> openMs, moveMs, sendMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Reports success whatever becomes of the write; a line that does not arrive shows up only
        // in the server's check after the click.
        const auto send = [&connection](const QByteArray &line) {
            connection.SendLine(line);
            return true;
        };
        TGroupSend dialog(connection, send, &QDateTime::currentDateTime);
        for (const ABuddy &contact : contacts)
            dialog.addContact(contact);
        dialog.show();
        // Part of the timed span, because show() leaves the painting to events that are still
        // queued.
        QCoreApplication::processEvents(); // lay out and paint
        openMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        dialog.lbxUserList->selectAll(); // as the activation does
        dialog.Button1->click();
        QCoreApplication::processEvents();
        moveMs.push_back(timer.nsecsElapsed() / 1e6);
        if (dialog.lbxSendList->count() != contactCount) {
            std::fprintf(stderr, "not every contact moved\n");
            return 1;
        }

        dialog.SendRes->setChecked(false);
        dialog.replaceText(u"bench"_s);
        // Given before the click, since click() returns only after the button's handler has run.
        // These preparations stay outside the timed span.
        Dialogs::Script::answer(QMessageBox::Yes);
        timer.restart();
        dialog.SendBtn->click();
        sendMs.push_back(timer.nsecsElapsed() / 1e6);
        // Expected only after the time is taken, so the server's reading and comparing are not
        // counted.
        server.expectLine(expected);
        if (!server.waitDone()) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
    }
    std::printf("group-send window, %d contacts, median of %d runs:\n", contactCount, runs);
    std::printf("  open (create, fill, show, paint): %.2f ms\n", median(openMs));
    std::printf("  move all to the recipients:       %.2f ms\n", median(moveMs));
    // The sum of two medians, not the median of each run's sum: opens of 1, 2, 9 and moves of 9,
    // 2, 1 give 4 here, though the runs' own sums have a median of 10.
    std::printf("  open + move:                      %.2f ms (target <= 100 ms)\n", median(openMs) + median(moveMs));
    std::printf("  \"PS:\" line (%lld bytes) built and written: %.3f ms (target <= 10 ms)\n",
                static_cast<long long>(expected.size()), median(sendMs));
    return 0;
}
