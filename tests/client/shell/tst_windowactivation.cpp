// The tokens a second start hands the running client in its show-window
// frame: what survives the frame, and what is refused as not a token.
#include "client/shell/WindowActivation.h"

#include <QTest>

using WindowActivation::Tokens;

class TestWindowActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("activationToken");
        QTest::addColumn<QByteArray>("startupId");

        const QByteArray longest(WindowActivation::maxTokenBytes, 'a');
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("both") << QByteArray("XDG_ACTIVATION_TOKEN=3f2a9c\nDESKTOP_STARTUP_ID=host-12-0_TIME123\n")
                              << QByteArray("3f2a9c") << QByteArray("host-12-0_TIME123");
        QTest::newRow("last line without a break")
            << QByteArray("XDG_ACTIVATION_TOKEN=abc") << QByteArray("abc") << QByteArray();
        QTest::newRow("longest") << "XDG_ACTIVATION_TOKEN=" + longest << longest << QByteArray();
        QTest::newRow("one byte too long") << "XDG_ACTIVATION_TOKEN=" + longest + 'a' << QByteArray() << QByteArray();
        QTest::newRow("blank") << QByteArray("XDG_ACTIVATION_TOKEN=a b") << QByteArray() << QByteArray();
        QTest::newRow("control byte") << QByteArray("XDG_ACTIVATION_TOKEN=a\tb") << QByteArray() << QByteArray();
        QTest::newRow("quote") << QByteArray("DESKTOP_STARTUP_ID=a\"b") << QByteArray() << QByteArray();
        QTest::newRow("backslash") << QByteArray("DESKTOP_STARTUP_ID=a\\b") << QByteArray() << QByteArray();
        QTest::newRow("beyond ASCII") << QByteArray("XDG_ACTIVATION_TOKEN=\xb0\xa1") << QByteArray() << QByteArray();
        QTest::newRow("DEL") << QByteArray("XDG_ACTIVATION_TOKEN=a\x7f") << QByteArray() << QByteArray();
        QTest::newRow("empty value") << QByteArray("XDG_ACTIVATION_TOKEN=\nDESKTOP_STARTUP_ID=id") << QByteArray()
                                     << QByteArray("id");
        QTest::newRow("unknown and broken lines")
            << QByteArray("PATH=/bin\nXDG_ACTIVATION_TOKEN\n=x\nxdg_activation_token=y\nDESKTOP_STARTUP_ID=id\n")
            << QByteArray() << QByteArray("id");
        QTest::newRow("first one counts")
            << QByteArray("XDG_ACTIVATION_TOKEN=one\nXDG_ACTIVATION_TOKEN=two") << QByteArray("one") << QByteArray();
        QTest::newRow("carriage return is not a break")
            << QByteArray("XDG_ACTIVATION_TOKEN=abc\r\n") << QByteArray() << QByteArray();
    }

    void frameText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, activationToken);
        QFETCH(QByteArray, startupId);
        const Tokens expected{activationToken, startupId};
        QCOMPARE(WindowActivation::decode(text), expected);
        // What is kept goes out again as it came.
        QCOMPARE(WindowActivation::decode(WindowActivation::encode(expected)), expected);
    }

    // A second start passes on only what is a token; a frame without one is
    // the old frame, with no text.
    void encodeLeavesOutWhatIsNoToken()
    {
        QCOMPARE(WindowActivation::encode({}), QByteArray());
        QCOMPARE(WindowActivation::encode({"a b", "id"}), QByteArray("DESKTOP_STARTUP_ID=id\n"));
        QCOMPARE(WindowActivation::encode({QByteArray(WindowActivation::maxTokenBytes + 1, 'a'), {}}), QByteArray());
    }

    void tokensFromTheEnvironment()
    {
        qputenv("XDG_ACTIVATION_TOKEN", "wl-token");
        qputenv("DESKTOP_STARTUP_ID", "bad id");
        QCOMPARE(WindowActivation::fromEnvironment(), (Tokens{"wl-token", {}}));
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
        QCOMPARE(WindowActivation::fromEnvironment(), Tokens{});
    }
};

QTEST_GUILESS_MAIN(TestWindowActivation)
#include "tst_windowactivation.moc"
