/*
 * Checks how conversation lines are taken apart and built, byte for byte, with Qt's data-driven
 * tests. A method ending in _data fills a table, and the method of the same name runs once per row
 * and fetches the columns by name. The functions under test are called without an object, so
 * neither a server nor a window takes part. The two directions are not mirror images: a received
 * <br> becomes CR LF, while CR LF in a sent text becomes {}.
 */
#include "client/conversations/ConversationPayload.h"

#include <QTest>

class TestConversationPayload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("H:1001:hello") << QByteArray("1001") << QByteArray("hello");
        QTest::newRow("colons stay in the text")
            << QByteArray("H:1001:a:b::c") << QByteArray("1001") << QByteArray("a:b::c");
        // Trimming works on the whole line, not on the text: the blank after the second colon is
        // inside the line and stays, while the blanks before CR LF are at its end and go.
        QTest::newRow("trimmed, trailing blanks of the text lost")
            << QByteArray(" \tH:1001: hi  \r\n") << QByteArray("1001") << QByteArray(" hi");
        // Without a second colon the rest of the line counts as text, so 1001 does not become the
        // key.
        QTest::newRow("no second colon: empty key") << QByteArray("H:1001") << QByteArray() << QByteArray("1001");
        QTest::newRow("empty text") << QByteArray("H:1001:") << QByteArray("1001") << QByteArray();
        QTest::newRow("empty key") << QByteArray("H::x") << QByteArray() << QByteArray("x");
        QTest::newRow("line breaks kept as written")
            << QByteArray("H:7:a<br>b{}c") << QByteArray("7") << QByteArray("a<br>b{}c");
        QTest::newRow("code page 949 bytes")
            << QByteArray("H:1002:\xbe\xc8\xb3\xe7") << QByteArray("1002") << QByteArray("\xbe\xc8\xb3\xe7");
    }

    void message()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, text);
        const ConversationPayload::Message parsed = ConversationPayload::message(line);
        QCOMPARE(parsed.key, key);
        QCOMPARE(parsed.text, text);
    }

    void activeKey_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("plain") << QByteArray("active:1001") << QByteArray("1001");
        QTest::newRow("trimmed") << QByteArray("  active:1001 \r\n") << QByteArray("1001");
        // Unlike message(), the key here runs to the end of the line, so 10:01 is not cut at its
        // colon.
        QTest::newRow("colons after the first kept") << QByteArray("active:10:01") << QByteArray("10:01");
        QTest::newRow("empty") << QByteArray("active:") << QByteArray();
    }

    void activeKey()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, key);
        QCOMPARE(ConversationPayload::activeKey(line), key);
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("<br> becomes CR LF") << QByteArray("Hello<br>World") << QByteArray("Hello\r\nWorld");
        QTest::newRow("{} stays") << QByteArray("a{}b") << QByteArray("a{}b");
        QTest::newRow("upper case stays") << QByteArray("a<BR>b") << QByteArray("a<BR>b");
        QTest::newRow("two in a row") << QByteArray("<br><br>") << QByteArray("\r\n\r\n");
    }

    void lineBreaks()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, shown);
        QCOMPARE(ConversationPayload::receivedText(received), shown);
    }

    void sentText()
    {
        // One {} stands for one CR LF, so the empty line before c gives two in a row.
        QCOMPARE(ConversationPayload::sentText("a\r\nb\r\n\r\nc"), QByteArray("a{}b{}{}c"));
        QCOMPARE(ConversationPayload::sentText("typed {} stays"), QByteArray("typed {} stays"));
    }
};

QTEST_APPLESS_MAIN(TestConversationPayload)
#include "tst_conversationpayload.moc"
