// Reads a group list and a contact list line at the 16384-byte line limit and
// builds the contact tree from them, as sign-in does; prints the times.
#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int maxLine = 16384;
constexpr int groupCount = 20;

QByteArray groupLine()
{
    QByteArray line = "GR:";
    for (int g = 1; g <= groupCount; ++g)
        line += QByteArray::number(g) + ",\xb1\xd7\xb7\xec" + QByteArray::number(g) + '/'; // 그룹N
    return line;
}

// Contacts spread over the groups until the next entry would pass the limit.
QByteArray contactLine(int &contacts)
{
    QByteArray line = "AC:";
    contacts = 0;
    for (;;) {
        const int n = contacts + 1;
        const QByteArray entry = QByteArray::number(n % (groupCount + 1)) + ",\xc8\xab\xb1\xe6\xb5\xbf"
                                 + QByteArray::number(n) + ",010" + QByteArray::number(10000000 + n) + ",050"
                                 + QByteArray::number(20000000 + n) + ",up" + QByteArray::number(n) + ",0/";
        if (line.size() + entry.size() > maxLine)
            return line;
        line += entry;
        contacts = n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int contacts = 0;
    const QByteArray groups = groupLine();
    const QByteArray list = contactLine(contacts);

    std::mutex lock;
    ContactTree tree(lock);
    tree.show();
    std::vector<double> ms;
    for (int run = 0; run < 50; ++run) {
        tree.ClearContactTree();
        QElapsedTimer timer;
        timer.start();
        readGroupList(groups, [&](AGroup g) { tree.addGroup(g); });
        readContactList(list, [&](ABuddy b) { tree.addContact(b); });
        tree.expandAll();
        QCoreApplication::processEvents(); // lay out and paint what was added
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("contact list line: %lld bytes, %d groups, %d contacts\n", static_cast<long long>(list.size()),
                groupCount, contacts);
    std::printf("read + tree build: median %.2f ms, worst %.2f ms over %zu runs (target < 20 ms)\n", ms[ms.size() / 2],
                ms.back(), ms.size());
    return 0;
}
