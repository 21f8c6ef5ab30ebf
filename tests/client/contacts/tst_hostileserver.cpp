// A server that sends in bulk what nobody asked for: the window takes one
// group list and one contact list per sign-in, one answer per request, and
// stays bounded whatever else arrives. The limits are asserted as counts, so
// a window that took every line fails them.
#include "tests/support/SignedInWindow.h"

#include "client/conversations/TSessionForm.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Lines of a list at the line limit, entries made by entry(i).
QByteArray fullLine(const QByteArray &command, const std::function<QByteArray(int)> &entry, int *entries = nullptr)
{
    constexpr qsizetype lineLimit = 16384;
    QByteArray line = command;
    int i = 0;
    for (QByteArray next = entry(i); line.size() + next.size() <= lineLimit; next = entry(++i))
        line += next;
    if (entries)
        *entries = i;
    return line;
}

QByteArray groupEntry(int i)
{
    return QByteArray::number(100 + i) + ",g" + QByteArray::number(i) + '/';
}

QByteArray contactEntry(int i)
{
    return "0,n" + QByteArray::number(i) + ",010,V,p" + QByteArray::number(i) + ",0/";
}

QByteArray repeated(const QByteArray &line, int times)
{
    return (line + "\r\n").repeated(times);
}

} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void cleanup()
    {
        for (TUserAddForm *form : confirmations())
            delete form;
    }

    void signInStorm()
    {
        // Acknowledgements and group lists over and over while signing in, a
        // contact list before its request, then one whose group matches none, then messages from a
        // sender who is no contact: one list of each is taken and the window
        // keeps answering the keep-alive.
        int groups = 0;
        const QByteArray groupList = fullLine("GR:", groupEntry, &groups);
        QByteArray contactList = "AC:";
        for (int i = 0; i < 592; ++i)
            contactList += "999999,n" + QByteArray::number(i) + ",010,V,p" + QByteArray::number(i) + ",0/";

        SignedInWindow w(SignedInWindow::SignedOut{});
        w.server.accept()
            .expectLine("LO:,")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine("AC:0,early,010,V,e1,0")
            .sendRaw(repeated(groupList, 500))
            .expectLine("AC:")
            .sendRaw(repeated(contactList, 2))
            .expectLine("RC:")
            .sendRaw(repeated("GR:1,late/", 100) + repeated("H:nobody:hello", 2000))
            .sendLine("ping")
            .expectLine("pong");
        QVERIFY(w.form->connection()->Connect());
        QVERIFY(w.done());
        ContactTree &tree = w.tree();
        QCOMPARE(tree.groupCount(), groups);
        QCOMPARE(tree.contactCount(), 592);
        QCOMPARE(tree.topLevelItemCount(), groups + 592); // the contacts at the root
        QCOMPARE(w.form->connection()->State.load(), LoggedIn);
        QVERIFY(w.form->SessionList().isEmpty());
    }

    void stormsWhileSignedIn_data()
    {
        QTest::addColumn<QString>("request"); // what the user asked for first, if anything
        QTest::addColumn<QByteArray>("storm");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("confirmations");
        QTest::addColumn<int>("messages");

        // The signed-in tree has 2 groups and 2 contacts.
        QTest::newRow("confirmations nobody asked for") << QString() << repeated("P:13", 1000) << 2 << 2 << 0 << 0;
        QTest::newRow("confirmations after one addition") << u"add"_s << repeated("P:13", 1000) << 2 << 2 << 1 << 0;
        QTest::newRow("registrations after one addition") << u"add"_s << repeated("P:0,x", 1000) << 2 << 3 << 0 << 1;
        QTest::newRow("refusals after one addition") << u"add"_s << repeated("P:11", 1000) << 2 << 2 << 0 << 1;
        QTest::newRow("new groups nobody asked for") << QString() << repeated("GG:1", 10000) << 2 << 2 << 0 << 0;
        QTest::newRow("new groups after one request") << u"group"_s << repeated("GG:1", 10000) << 3 << 2 << 0 << 0;
        QTest::newRow("group lists") << QString() << repeated(fullLine("GR:", groupEntry), 100) << 2 << 2 << 0 << 0;
        QTest::newRow("contact lists") << QString() << repeated(fullLine("AC:", contactEntry), 100) << 2 << 2 << 0 << 0;
    }

    void stormsWhileSignedIn()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, storm);
        QFETCH(int, groups);
        QFETCH(int, contacts);
        QFETCH(int, confirmations);
        QFETCH(int, messages);

        SignedInWindow w;
        if (request == u"add"_s) {
            w.server.expectLine("UN:82,01012345678,Park");
            addThroughDialog(*w.form, u"010"_s, u"12345678"_s, u"Park"_s);
        } else if (request == u"group"_s) {
            Dialogs::Script::type(u"x"_s);
            w.server.expectLine("GA:x");
            named<QAction>(*w.form, "actNewGroup")->trigger();
        }
        QVERIFY(w.done());
        // More answers than one: a window that showed each would stop at the
        // first unscripted box and never see the recharge count.
        for (int i = 0; i < messages + 1; ++i)
            Dialogs::Script::answer(QMessageBox::Ok);
        w.server.sendRaw(storm).sendLine("RV:5");
        QVERIFY(w.done());
        // A storm of 10,000 lines takes seconds under the sanitizers on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(w.form->connection()->CashCount, 5, 60000);
        QCOMPARE(w.tree().groupCount(), groups);
        QCOMPARE(w.tree().contactCount(), contacts);
        QCOMPARE(qsizetype(confirmations), ::confirmations().size());
        QCOMPARE(Dialogs::Script::shown().size(), qsizetype(messages + (request == u"group"_s ? 1 : 0)));
        QCOMPARE(w.form->connection()->State.load(), LoggedIn);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestHostileServer>(argc, argv);
}
#include "tst_hostileserver.moc"
