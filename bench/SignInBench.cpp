// Sign-in with a large account through the built stand-in, under xcb on a
// private Xvfb: from "LO:" written to the contact tree painted with every
// contact, for as many contacts in 50 groups as one contact list line holds.
// Split into the server's answer to "LO:" (its password check), the lists,
// and the tree built and painted after the contact list arrived. Five
// sign-ins, medians, against the loopback round trip of the same run.
//
// Run by hand: build/bench/bench_signin
#include "bench/BenchStandIn.h"
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "bench/StartupProbe.h"
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"
#include "client/messaging/TBRVListenThread.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "tests/support/Named.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int groups = 50;
constexpr int runs = 5;
constexpr double frameMs = 1000.0 / 60;

// The contact list line the stand-in sends for setContacts' contacts.
qsizetype contactListBytes(int contacts)
{
    qsizetype bytes = 3; // "AC:"
    for (int c = 0; c < contacts; ++c) {
        // group,친구N,010…,,port,0/ with 친구 two code page 949 characters of two bytes
        bytes += QByteArray::number(1 + c % groups).size() + 1 + 4 + QByteArray::number(c).size() + 1 + 11 + 1 + 1
                 + QByteArray::number(20000 + c).size() + 1 + 1 + 1;
    }
    return bytes;
}

// Notes when the UI thread took the server's first answer, when it took the
// hand-over that completed the sign-in (the contact list) and when that
// ended, and when the main window has flushed a paint of the tree holding
// every contact.
class Probe : public QObject
{
public:
    Probe(TMainForm &window, TBRV &connection, ContactTree &tree, int contacts)
        : m_window(window)
        , m_connection(connection)
        , m_tree(tree)
        , m_contacts(contacts)
    {
        m_window.installEventFilter(this);
        m_tree.viewport()->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    qint64 answerNs = 0, listNs = 0, builtNs = 0, paintedNs = 0, paintNs = 0;

    int contactsInTree() const
    {
        int count = 0;
        for (int i = 0; i < m_tree.topLevelItemCount(); ++i)
            count += m_tree.topLevelItem(i)->childCount();
        return count;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_tree.viewport()) {
            m_painted = true;
        } else if (m_inside) {
            return false;
        } else if (event->type() == QEvent::UpdateRequest && watched == &m_window) {
            // Handled here so that the time is taken after the paint and the flush.
            m_painted = false;
            const qint64 startNs = StartupProbe::monotonicNs();
            deliver(watched, event);
            if (m_painted && paintedNs == 0 && contactsInTree() == m_contacts) {
                paintedNs = StartupProbe::monotonicNs();
                paintNs = paintedNs - startNs;
            }
            return true;
        } else if (dynamic_cast<TBRVListenThread *>(watched)) {
            const qint64 startNs = StartupProbe::monotonicNs();
            const bool signedIn = m_connection.State == LoggedIn;
            deliver(watched, event);
            if (answerNs == 0)
                answerNs = startNs;
            if (!signedIn && m_connection.State == LoggedIn) {
                listNs = startNs;
                builtNs = StartupProbe::monotonicNs();
            }
            return true;
        }
        return false;
    }

private:
    void deliver(QObject *watched, QEvent *event)
    {
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
    }

    TMainForm &m_window;
    TBRV &m_connection;
    ContactTree &m_tree;
    const int m_contacts;
    bool m_inside = false;
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);

    int contacts = 5000;
    while (contactListBytes(contacts) > 16384)
        --contacts;
    BenchStandIn::Data data = BenchStandIn::demoData();
    BenchStandIn::setContacts(data, "minji", groups, contacts);
    BenchStandIn::Server standIn;
    if (!standIn.start(data)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }

    InstallationSettings installation;
    installation.messagingPort = standIn.messagingPort();
    TMainForm form({u"/noau"_s}, installation);
    auto *connection = form.connection();
    auto *tree = named<ContactTree>(form, "TVuserlist");
    QTest::qWait(300); // the first paint is start-up's cost
    std::vector<double> total, answer, lists, built, treeMs, paint;
    for (int run = 0; run < runs; ++run) {
        Probe probe(form, *connection, *tree, contacts);
        connection->Host = u"127.0.0.1"_s;
        connection->Port = standIn.messagingPort();
        connection->Userid = "minji";
        connection->Password = "minji123";
        const qint64 loginNs = StartupProbe::monotonicNs(); // "LO:" goes out inside Connect
        if (!connection->Connect() || !QTest::qWaitFor([&] { return probe.paintedNs != 0; }, 30000)) {
            std::fprintf(
                stderr,
                "sign-in %d did not paint the tree of %d contacts (state %d, %d top-level nodes, first has %d)\n",
                run + 1, contacts, int(connection->State.load()), tree->topLevelItemCount(), probe.contactsInTree());
            return 1;
        }
        total.push_back((probe.paintedNs - loginNs) / 1e6);
        answer.push_back((probe.answerNs - loginNs) / 1e6);
        lists.push_back((probe.listNs - probe.answerNs) / 1e6);
        built.push_back((probe.builtNs - probe.listNs) / 1e6);
        treeMs.push_back((probe.paintedNs - probe.listNs) / 1e6);
        paint.push_back(probe.paintNs / 1e6);
        connection->Disconnect();
        QTest::qWait(200);
    }
    const BenchStandIn::RoundTrip roundTrip = BenchStandIn::loopbackRoundTrip(1000);
    std::printf("sign-in with %d contacts in %d groups (a contact list line of %lld bytes), %d runs, medians:\n",
                contacts, groups, static_cast<long long>(contactListBytes(contacts)), runs);
    std::printf("  \"LO:\" written to the tree painted: %.1f ms\n", median(total));
    std::printf("    the stand-in's answer to \"LO:\" (its password check): %.1f ms\n", median(answer));
    std::printf("    the first answer to the contact list line on the UI thread: %.1f ms\n", median(lists));
    std::printf("    contact list line to the tree painted: %.2f ms = %.2f frames (target <= 1), of which the "
                "tree built %.2f ms and its paint %.2f ms\n",
                median(treeMs), median(treeMs) / frameMs, median(built), median(paint));
    std::printf("  loopback round trip (reference): %.3f ms; the client's part above it (all but the password "
                "check): %.1f ms (target <= 100 ms)\n",
                roundTrip.medianMs, median(total) - median(answer) - roundTrip.medianMs);
    return 0;
}
