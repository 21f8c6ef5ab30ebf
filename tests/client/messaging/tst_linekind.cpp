/*
 * Checks recognizeLine, which sorts one line, already without its CR LF, into a LineKind. The rows
 * set near misses beside hits to pin three rules: ping and R:ak must match as whole lines, the
 * other kinds match by prefix, and case counts. A line that fits no rule is Unknown.
 */
#include "client/messaging/LineKind.h"

#include <QTest>

// Lets QTest keep LineKind values in a data column and hand them back through QFETCH.
Q_DECLARE_METATYPE(LineKind)

class TestLineKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognize_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<LineKind>("kind");

        QTest::newRow("ping") << QByteArray("ping") << LineKind::Ping;
        QTest::newRow("ping in capitals") << QByteArray("PING") << LineKind::Unknown;
        QTest::newRow("ping and a blank") << QByteArray("ping ") << LineKind::Unknown;
        QTest::newRow("acknowledgement") << QByteArray("R:ak") << LineKind::Login_Ok;
        QTest::newRow("acknowledgement and a blank") << QByteArray("R:ak ") << LineKind::Unknown;
        // R:ak is compared whole, unlike the refusals below, where R:n is enough and the rest is
        // free.
        QTest::newRow("acknowledgement and a word") << QByteArray("R:ak ok") << LineKind::Unknown;
        QTest::newRow("R:a alone") << QByteArray("R:a") << LineKind::Unknown;
        QTest::newRow("no such user") << QByteArray("R:nus") << LineKind::Login_NotOk;
        QTest::newRow("wrong password") << QByteArray("R:npass") << LineKind::Login_NotOk;
        QTest::newRow("bare refusal") << QByteArray("R:n") << LineKind::Login_NotOk;
        QTest::newRow("R: and another letter") << QByteArray("R:x") << LineKind::Unknown;
        // The bytes after the colon are not ASCII and play no part in the choice; GR: alone
        // decides, just as AC: does in the row with nothing behind it.
        QTest::newRow("group list") << QByteArray("GR:1,\xc4\xa3\xb1\xb8/") << LineKind::ActiveGroupList;
        QTest::newRow("GR without colon") << QByteArray("GR") << LineKind::Unknown;
        QTest::newRow("contact list") << QByteArray("AC:") << LineKind::ActiveList;
        QTest::newRow("recharge count") << QByteArray("RV:-3") << LineKind::CheckMoney;
        QTest::newRow("message") << QByteArray("H:0101234:\xbe\xc8\xb3\xe7") << LineKind::Message;
        QTest::newRow("message in lower case") << QByteArray("h:0101234:x") << LineKind::Unknown;
        QTest::newRow("group created") << QByteArray("GG:5") << LineKind::GroupAdd;
        QTest::newRow("contact added") << QByteArray("P:1") << LineKind::UserAdd;
        QTest::newRow("prepare conversation") << QByteArray("active:0101234") << LineKind::ActiveMessage;
        QTest::newRow("Active in capitals") << QByteArray("Active:0101234") << LineKind::Unknown;
        QTest::newRow("close") << QByteArray("close") << LineKind::ShutOut;
        // The first five letters decide: closed begins with close, clos does not.
        QTest::newRow("close and more") << QByteArray("closed elsewhere") << LineKind::ShutOut;
        QTest::newRow("Close in capitals") << QByteArray("Close") << LineKind::Unknown;
        QTest::newRow("clos") << QByteArray("clos") << LineKind::Unknown;
        QTest::newRow("empty line") << QByteArray() << LineKind::Unknown;
        QTest::newRow("a client word") << QByteArray("pong") << LineKind::Unknown;
        QTest::newRow("leading blank") << QByteArray(" H:1:x") << LineKind::Unknown;
        // The explicit length keeps all four bytes; without it the array would end at the NUL and
        // hold just G, which would not test a broken prefix.
        QTest::newRow("NUL inside a prefix") << QByteArray("G\0R:", 4) << LineKind::Unknown;
    }

    void recognize()
    {
        QFETCH(QByteArray, line);
        QFETCH(LineKind, kind);
        QCOMPARE(recognizeLine(line), kind);
    }
};

QTEST_GUILESS_MAIN(TestLineKind)
#include "tst_linekind.moc"
