/*
 * Checks how requests from web pages become actions in the client: text routed to an input box by
 * its key, page addresses built from raw ids, and brastovel: links turned into frames. Qt Test
 * runs a slot once per row of its _data partner, fetching columns by name, so names and types must
 * agree on both sides. The link rows yield "key:text" bytes in code page 949, the form the
 * delivery rows take as input. Expected values are literals, so encoding mistakes cannot cancel
 * out.
 */
#include "client/web/WebAddresses.h"
#include "client/web/WebLinks.h"
#include "client/web/WebTextDelivery.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWebRouting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both boxes start as "old", so "old" in an expected column means that box must stay
    // untouched.
    void deliverWebText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("groupSendOpen");
        QTest::addColumn<QString>("conversation"); // SendText of partner 1234 afterwards
        QTest::addColumn<QString>("groupSend");    // SendText of the group-send window afterwards

        QTest::newRow("key of a window") << "1234:hello"_ba << true << u"hello"_s << u"old"_s;
        // Only the first colon separates key from text: "1234:a:b:" gives key 1234 and text
        // "a:b:".
        QTest::newRow("colons after the key stay") << "1234:a:b:"_ba << false << u"a:b:"_s << u"old"_s;
        // Trimming covers the whole message before the split, so blanks and line ends after the
        // text go as well.
        QTest::newRow("trimmed first") << " \t1234:hello \r\n"_ba << false << u"hello"_s << u"old"_s;
        QTest::newRow("0 with the group-send window") << "0:smile"_ba << true << u"old"_s << u"smile"_s;
        QTest::newRow("0 without the group-send window") << "0:smile"_ba << false << u"old"_s << u"old"_s;
        // The group-send window is open here, yet an unknown key must not fall back to it.
        QTest::newRow("unknown key") << "999:hello"_ba << true << u"old"_s << u"old"_s;
        QTest::newRow("no colon: empty key") << "1234"_ba << true << u"old"_s << u"old"_s;
        // An empty text is still a delivery: the box is cleared and counts one change, unlike the
        // row without a colon.
        QTest::newRow("empty rest empties the box") << "1234:"_ba << true << QString() << u"old"_s;
        QTest::newRow("code page 949") << "1234:\xbe\xc8\xb3\xe7"_ba << true << u"안녕"_s << u"old"_s;
        // The last byte opens a two-byte character that never ends. The whole text is dropped;
        // "ab" is not delivered on its own.
        QTest::newRow("not code page 949") << "1234:ab\xb0"_ba << true << u"old"_s << u"old"_s;
        const QByteArray long90 = QByteArray(90, 'x');
        QTest::newRow("over 80 bytes, not cut")
            << "1234:"_ba + long90 << true << QString::fromLatin1(long90) << u"old"_s;
    }

    void deliverWebText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, groupSendOpen);
        QFETCH(QString, conversation);
        QFETCH(QString, groupSend);

        QLineEdit sessionBox(u"old"_s);
        QLineEdit groupBox(u"old"_s);
        int changes = 0;
        // Connected after the box got its first text, so only changes made by the delivery count.
        connect(&sessionBox, &QLineEdit::textChanged, this, [&] { ++changes; });
        WebTextTargets targets;
        // An empty InputBox says that no window has this key. The setters hold references to the
        // local boxes, so they are valid only until this method returns.
        targets.conversation = [&](const QByteArray &port) -> WebTextTargets::InputBox {
            if (port != "1234")
                return nullptr;
            return [&](const QString &t) { sessionBox.setText(t); };
        };
        targets.groupSend = [&]() -> WebTextTargets::InputBox {
            if (!groupSendOpen)
                return nullptr;
            return [&](const QString &t) { groupBox.setText(t); };
        };

        DeliverWebText(text, targets);
        QCOMPARE(sessionBox.text(), conversation);
        QCOMPARE(groupBox.text(), groupSend);
        // Catches a box that is written twice, for example cleared and then filled, which the
        // final text alone would not show.
        QCOMPARE(changes, conversation == u"old"_s ? 0 : 1);
    }

    void addresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("expected");

        const QString host = u"http://127.0.0.1:8080"_s;
        // In code page 949 each of the two syllables takes two bytes. The addresses must carry
        // these bytes percent-encoded as they are, %B9%CE%C1%F6, not the longer UTF-8 form.
        const QByteArray korean = "\xb9\xce\xc1\xf6"; // 민지
        // Characters that would end or split a query value if left bare; the space must become
        // %20, not a plus sign.
        const QByteArray amp = "a&b=c #+";
        QTest::newRow("help") << WebAddresses::help(host, "minji")
                              << "http://127.0.0.1:8080/messenger/znewhelp.asp?uid=minji"_ba;
        QTest::newRow("help, Korean id") << WebAddresses::help(host, korean)
                                         << "http://127.0.0.1:8080/messenger/znewhelp.asp?uid=%B9%CE%C1%F6"_ba;
        // The parameter stays in the address with an empty value when there is no id.
        QTest::newRow("help, no id") << WebAddresses::help(host, {})
                                     << "http://127.0.0.1:8080/messenger/znewhelp.asp?uid="_ba;
        QTest::newRow("emoticons") << WebAddresses::emoticons(host, "minji", "1234")
                                   << "http://127.0.0.1:8080/messenger/zimo_msg.asp?usid=minji&port=1234"_ba;
        QTest::newRow("emoticons, id with &")
            << WebAddresses::emoticons(host, amp, "0")
            << "http://127.0.0.1:8080/messenger/zimo_msg.asp?usid=a%26b%3Dc%20%23%2B&port=0"_ba;
        QTest::newRow("ring tones, Korean id")
            << WebAddresses::ringTones(host, korean)
            << "http://127.0.0.1:8080/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6"_ba;
        QTest::newRow("reserved sends, id with &")
            << WebAddresses::reservedSends(host, amp)
            << "http://127.0.0.1:8080/messenger/zpreen_msg.asp?usid=a%26b%3Dc%20%23%2B"_ba;
        QTest::newRow("recharge") << WebAddresses::recharge(host) << "http://127.0.0.1:8080/zaddpay.asp"_ba;
        QTest::newRow("bell") << WebAddresses::bell(host, u"Alarm.wav"_s) << "http://127.0.0.1:8080/bell/Alarm.wav"_ba;
        // The slash becomes %2F, so ".." cannot climb out of the folder, and ? and # stay part of
        // the file name.
        QTest::newRow("bell stays under /bell/")
            << WebAddresses::bell(host, u"../x?y#z"_s) << "http://127.0.0.1:8080/bell/..%2Fx%3Fy%23z"_ba;
    }

    void addresses()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, expected);
        // Compares the encoded bytes, because the readable forms of QUrl may decode percent
        // sequences and hide a difference.
        QCOMPARE(url.toEncoded(), expected);
    }

    void rechargeBody()
    {
        QCOMPARE(WebAddresses::rechargeBody("minji"), "UserID=minji&Action=Log-in"_ba);
        QCOMPARE(WebAddresses::rechargeBody("\xb9\xce\xc1\xf6"), "UserID=%B9%CE%C1%F6&Action=Log-in"_ba);
        // The id cannot add a form field of its own: its & and = are encoded, leaving one real
        // Action.
        QCOMPARE(WebAddresses::rechargeBody("a&Action=x"), "UserID=a%26Action%3Dx&Action=Log-in"_ba);
    }

    // In the rows, kind 0 is a text frame and 1 a sound frame. A frame is expected only when the
    // origin matches the host in scheme, name and port; its path and query do not matter.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("origin"); // of the frame holding the link
        QTest::addColumn<int>("kind");       // -1: no frame
        QTest::addColumn<QByteArray>("text");

        const QString emoticons = u"http://127.0.0.1:8080/messenger/zimo_msg.asp?usid=minji&port=1234"_s;
        QTest::newRow("text") << u"brastovel:text?port=1234&text=%5E%5E"_s << emoticons << 0 << "1234:^^"_ba;
        // The link carries UTF-8, the frame code page 949: %EC%82%AC becomes BB E7 and %EB%9E%91
        // becomes B6 FB.
        QTest::newRow("Korean text") << u"brastovel:text?port=0&text=%EC%82%AC%EB%9E%91"_s << emoticons << 0
                                     << "0:\xbb\xe7\xb6\xfb"_ba;
        // 사랑 decomposed (NFD), as a page made on a Mac may hand it over.
        QTest::newRow("decomposed Korean text")
            << u"brastovel:text?port=0&text=%E1%84%89%E1%85%A1%E1%84%85%E1%85%A1%E1%86%BC"_s << emoticons << 0
            << "0:\xbb\xe7\xb6\xfb"_ba;
        // The query must be split before it is decoded; the other way round, the text would end at
        // "a".
        QTest::newRow("& inside the text")
            << u"brastovel:text?port=1234&text=a%26b"_s << emoticons << 0 << "1234:a&b"_ba;
        QTest::newRow("sound") << u"brastovel:sound?file=Ding.wav"_s
                               << u"http://127.0.0.1:8080/messenger/zoption_msg.asp?usid=minji"_s << 1 << "Ding.wav"_ba;
        QTest::newRow("other port") << u"brastovel:text?port=1234&text=x"_s
                                    << u"http://127.0.0.1:9090/messenger/zimo_msg.asp"_s << -1 << QByteArray();
        QTest::newRow("other host") << u"brastovel:text?port=1234&text=x"_s << u"http://example.com/"_s << -1
                                    << QByteArray();
        QTest::newRow("other scheme") << u"brastovel:text?port=1234&text=x"_s << u"https://127.0.0.1:8080/"_s << -1
                                      << QByteArray();
        QTest::newRow("no page") << u"brastovel:text?port=1234&text=x"_s << QString() << -1 << QByteArray();
        // Browsers write an opaque origin as the word "null", which parses as a relative URL
        // without scheme or host.
        QTest::newRow("opaque origin") << u"brastovel:text?port=1234&text=x"_s << u"null"_s << -1 << QByteArray();
        QTest::newRow("text without a port") << u"brastovel:text?text=x"_s << emoticons << -1 << QByteArray();
        QTest::newRow("unknown link") << u"brastovel:run?cmd=x"_s << emoticons << -1 << QByteArray();
        // A character outside code page 949 refuses the whole link; no substitute character is
        // sent.
        QTest::newRow("not code page 949")
            << u"brastovel:text?port=1234&text=%F0%9F%99%82"_s << emoticons << -1 << QByteArray();
        QTest::newRow("not a brastovel link") << u"http://127.0.0.1:8080/"_s << emoticons << -1 << QByteArray();
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, origin);
        QFETCH(int, kind);
        QFETCH(QByteArray, text);

        const auto frame = WebLinks::frameFor(QUrl(link), QUrl(origin), u"http://127.0.0.1:8080"_s);
        // A mismatch ends the test here, so a missing frame cannot slip past the block below
        // unnoticed.
        QCOMPARE(frame.has_value(), kind >= 0);
        if (frame) {
            // The cast ties the rows to the numeric order of the kinds; reordering the enum means
            // changing the kind column too.
            QCOMPARE(int(frame->kind), kind);
            QCOMPARE(frame->text, text);
        }
    }
};

// The line edits above are widgets and need the application object that this macro creates before
// running the slots.
QTEST_MAIN(TestWebRouting)
#include "tst_webrouting.moc"
