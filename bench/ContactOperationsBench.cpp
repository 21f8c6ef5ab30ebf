// Times a drop, an add result and a delete on a tree of 5,000 contacts in 50
// groups, each with the tree's layout and paint that follows; prints the
// figures. Lines go to a recorder instead of a socket.
#include "bench/PrivateDisplay.h"
#include "client/contacts/ContactOperations.h"
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ScriptedServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int groupCount = 50;
constexpr int perGroup = 100;
// BENCH_RUNS shortens a run under callgrind.
const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 200;

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-11s median %.3f ms, 95th %.3f ms, worst %.3f ms over %zu runs (target <= 5 ms)\n", what,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size());
}

// Runs op once per run and returns the times, the tree laid out and painted each time.
std::vector<double> timed(ContactTree &tree, const std::function<void(int)> &before, const std::function<void()> &op)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        before(run);
        QCoreApplication::processEvents(); // what the preparation changed is not timed
        QElapsedTimer timer;
        timer.start();
        op();
        QCoreApplication::processEvents();
        tree.viewport()->repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QApplication app(argc, argv);
    QMainWindow window;
    std::mutex lock;
    auto *tree = new ContactTree(lock, &window);
    window.setCentralWidget(tree);
    window.resize(300, 600);
    window.show();

    for (int g = 1; g <= groupCount; ++g) {
        tree->addGroup(AGroup{g, 0, "group" + QByteArray::number(g)});
        for (int c = 0; c < perGroup; ++c) {
            const QByteArray n = QByteArray::number(g * 1000 + c);
            tree->addContact(ABuddy{g, "nick" + n, "0101000" + n, "0507" + n, "up" + n, 0});
        }
    }
    tree->expandAll();
    QCoreApplication::processEvents();

    // The commands go out on a real loopback connection, as in the client.
    ScriptedServer server;
    server.accept();
    TBRV connection(nullptr);
    connection.Host = u"127.0.0.1"_s;
    connection.Port = server.port();
    if (!connection.Connect() || !server.waitDone()) {
        std::fprintf(stderr, "cannot connect to the local server\n");
        return 1;
    }
    QMenu menu;
    ContactOperationsView view{&window, tree, &menu, &menu, &menu};
    for (QAction **item : {&view.miSend, &view.miMemberInfo, &view.miDeleteUser, &view.miRenameGroup,
                           &view.miDeleteGroup, &view.actAddUser, &view.actMemberInfo, &view.actDeleteUser,
                           &view.actNewGroup, &view.actRenameGroup, &view.actDeleteGroup})
        *item = new QAction(&menu);
    ContactOperations operations(connection, view);

    // A contact from the middle of a group dropped onto a group far from it.
    const auto drops = timed(
        *tree,
        [&](int run) {
            auto *group = tree->topLevelItem(run % groupCount);
            tree->setCurrentItem(group->child(group->childCount() / 2));
        },
        [&] {
            auto *source = static_cast<ContactNode *>(tree->currentItem()->parent());
            const int target = (tree->indexOfTopLevelItem(source) + groupCount / 2) % groupCount;
            operations.TVuserlistDragDrop(static_cast<ContactNode *>(tree->topLevelItem(target)));
        });

    QByteArray answer;
    const auto adds = timed(
        *tree,
        [&](int run) {
            Dialogs::Script::clear();
            Dialogs::Script::answer(QMessageBox::Ok);
            operations.requestAdd({"", "010", "99990000", "new", ""});
            answer = "P:0,added" + QByteArray::number(run);
        },
        [&] { operations.ConnectionUserAdd(answer); });

    const auto deletes = timed(
        *tree,
        [&](int run) {
            Dialogs::Script::clear();
            Dialogs::Script::answer(QMessageBox::Yes);
            auto *group = tree->topLevelItem(run % groupCount);
            tree->setCurrentItem(group->child(0));
        },
        [&] { operations.actDeleteUserExecute(); });

    std::printf("tree: %d groups, %d contacts; still connected: %s\n", groupCount, groupCount * perGroup,
                connection.State == Disconnected ? "no" : "yes");
    report("drop", drops);
    report("add result", adds);
    report("delete", deletes);
    return 0;
}
