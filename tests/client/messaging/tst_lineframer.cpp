/*
 * Feeds byte chunks to a LineFramer and checks the lines that come out, the bytes left waiting and
 * the length at which a line is refused. After each append the tests take lines until none is
 * left, so line ends split across chunks are covered. Each test function runs once for each row of
 * its _data function.
 */
#include "client/messaging/LineFramer.h"

#include <QTest>

class TestLineFramer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutsOnlyAtCrLf_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("left"); // what the next CR LF would complete

        QTest::newRow("two lines, one chunk")
            << QByteArrayList{"ping\r\nR:ak\r\n"} << QByteArrayList{"ping", "R:ak"} << QByteArray();
        QTest::newRow("one line, three chunks")
            << QByteArrayList{"H:01", "0:hel", "lo\r\n"} << QByteArrayList{"H:010:hello"} << QByteArray();
        QTest::newRow("CR and LF in different chunks")
            << QByteArrayList{"ping\r", "\nR:ak\r", "\n"} << QByteArrayList{"ping", "R:ak"} << QByteArray();
        QTest::newRow("LF alone is part of the line")
            << QByteArrayList{"H:a\nb\r\n"} << QByteArrayList{"H:a\nb"} << QByteArray();
        // Only the CR directly before the LF belongs to the line end: H:a\rb\r\r\n gives H:a\rb\r,
        // with both earlier CRs kept as content.
        QTest::newRow("CR alone is part of the line")
            << QByteArrayList{"H:a\rb\r\r\n"} << QByteArrayList{"H:a\rb\r"} << QByteArray();
        QTest::newRow("unfinished line waits")
            << QByteArrayList{"ping\r\nR:a", "k\n"} << QByteArrayList{"ping"} << QByteArray("R:ak\n");
        // An empty line differs from having no line; if takeLine returned nullopt for it, the loop
        // would stop and got would stay empty.
        QTest::newRow("empty lines") << QByteArrayList{"\r\n\r\n"} << QByteArrayList{"", ""} << QByteArray();
    }

    void cutsOnlyAtCrLf()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, left);

        LineFramer framer;
        QByteArrayList got;
        for (const QByteArray &chunk : chunks) {
            framer.append(chunk);
            for (;;) {
                // What is announced is what is taken, a split CR LF included.
                const bool announced = framer.holdsLine();
                const std::optional<QByteArray> line = framer.takeLine();
                QCOMPARE(announced, line.has_value());
                if (!line)
                    break;
                got.append(*line);
            }
        }
        QCOMPARE(got, lines);
        // The added CR LF turns the waiting bytes into a line so they can be compared: R:a and k\n
        // come out as R:ak\n. With nothing waiting it is an empty line. The fallback (none)
        // matches no row.
        framer.append("\r\n");
        QCOMPARE(framer.takeLine().value_or("(none)"), left);
    }

    void lengthLimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");

        const QByteArray full(maxLineLength, 'x');
        QTest::newRow("16384 bytes") << full + "\r\n" << false;
        // A CR after 16384 bytes may be half of the line end, so it does not count yet; in the
        // last row it counts because x follows instead of LF.
        QTest::newRow("16384 bytes, CR waiting for its LF") << full + "\r" << false;
        QTest::newRow("16384 bytes, no line end yet") << full << false;
        QTest::newRow("16385 bytes") << full + "x\r\n" << true;
        QTest::newRow("16385 bytes, no line end") << full + "x" << true;
        QTest::newRow("16384 bytes and a lone CR") << full + "\rx" << true;
    }

    void lengthLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);

        // Fed a byte at a time, so the limit holds however the bytes arrive.
        LineFramer framer;
        bool threw = false;
        try {
            for (const char byte : std::as_const(bytes)) {
                framer.append(QByteArrayView(&byte, 1));
                while (framer.takeLine()) {
                }
            }
        } catch (const LineTooLongError &) {
            threw = true;
        }
        QCOMPARE(threw, refused);
    }
};

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
