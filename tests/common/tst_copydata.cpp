/*
 * Checks the framing of CopyData: a header of two big-endian 32-bit numbers, first the kind and
 * then the byte count, followed by that many bytes of text. The rows feed raw streams to a
 * FrameReader and expect it to end as Complete, Incomplete or Refused. Two further tests hold the
 * size limit from its allowed side and compare what encode writes with the same layout.
 */
#include "common/CopyData.h"

#include <QTest>

using namespace Qt::StringLiterals;

using State = CopyData::FrameReader::State;
// QTest keeps the data columns as QVariant values, so the enum has to be known to the meta-type
// system.
Q_DECLARE_METATYPE(State)

class TestCopyData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reader_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<State>("state");
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<QByteArray>("text");

        // The count 0x0b is 11: ten bytes of "1234:hello" and the NUL, which is counted but not
        // part of the text. The _ba literal keeps embedded NULs, where QByteArray made from a
        // plain char pointer would stop at the first.
        QTest::newRow("text with its NUL") << "\x00\x00\x00\x00\x00\x00\x00\x0b"
                                              "1234:hello\x00"_ba
                                           << State::Complete << 0u << "1234:hello"_ba;
        QTest::newRow("kind 1") << "\x00\x00\x00\x01\x00\x00\x00\x09"
                                   "Ding.wav\x00"_ba
                                << State::Complete << 1u << "Ding.wav"_ba;
        // 0x00010002 is 65536 + 2 = 65538; a kind cut to 16 bits would come out as 2.
        QTest::newRow("kind beyond 16 bits") << "\x00\x01\x00\x02\x00\x00\x00\x01"
                                                "x"_ba
                                             << State::Complete << 65538u << "x"_ba;
        // The literal is split because "\x00cd" would be read as one long hex escape.
        QTest::newRow("NUL inside ends the text") << "\x00\x00\x00\x00\x00\x00\x00\x08"
                                                     "0:ab\x00"
                                                     "cd\x00"_ba
                                                  << State::Complete << 0u << "0:ab"_ba;
        QTest::newRow("no NUL: the count ends the text") << "\x00\x00\x00\x00\x00\x00\x00\x04"
                                                            "0:ab"_ba
                                                         << State::Complete << 0u << "0:ab"_ba;
        // Six bytes are left over after the counted three. They must not disturb a finished frame,
        // even when they come one by one.
        QTest::newRow("count shorter than the text") << "\x00\x00\x00\x00\x00\x00\x00\x03"
                                                        "0:abcdef\x00"_ba
                                                     << State::Complete << 0u << "0:a"_ba;
        QTest::newRow("empty") << "\x00\x00\x00\x00\x00\x00\x00\x00"_ba << State::Complete << 0u << QByteArray();
        QTest::newRow("code page 949") << "\x00\x00\x00\x00\x00\x00\x00\x07"
                                          "7:\xc8\xab\xb1\xe6\x00"_ba
                                       << State::Complete << 0u << "7:\xc8\xab\xb1\xe6"_ba;
        QTest::newRow("truncated text") << "\x00\x00\x00\x00\x00\x00\x00\x0b"
                                           "1234:"_ba
                                        << State::Incomplete << 0u << QByteArray();
        QTest::newRow("truncated header") << "\x00\x00\x00\x00\x00\x00"_ba << State::Incomplete << 0u << QByteArray();
        // 0x00010001 is 65537. No text follows, so the refusal has to come from the header alone.
        QTest::newRow("count of 64 KiB + 1")
            << "\x00\x00\x00\x00\x00\x01\x00\x01"_ba << State::Refused << 0u << QByteArray();
        // Read as a header, bytes five to eight, "/ HT", are the count 0x2f204854, about 790
        // million, far above the limit.
        QTest::newRow("garbage") << "GET / HTTP/1.1\r\n\r\n"_ba << State::Refused << 0u << QByteArray();
    }

    void reader()
    {
        QFETCH(QByteArray, stream);
        QFETCH(State, state);
        QFETCH(quint32, kind);
        QFETCH(QByteArray, text);

        // Whole and a byte at a time come to the same.
        CopyData::FrameReader whole;
        QCOMPARE(whole.append(stream), state);
        CopyData::FrameReader pieces;
        // Each view points at the loop variable and is valid only during the call, so the reader
        // has to keep the byte itself.
        for (char byte : stream)
            pieces.append(QByteArrayView(&byte, 1));
        QCOMPARE(pieces.state(), state);
        // The kind and text given in the Incomplete and Refused rows are not compared.
        if (state == State::Complete) {
            QCOMPARE(whole.frame().kind, kind);
            QCOMPARE(whole.frame().text, text);
            QCOMPARE(pieces.frame().text, text);
        }
    }

    void largestFrameIsTaken()
    {
        // 0x00010000 is 65536, the highest count accepted. The text has no NUL, so all 64 KiB must
        // come back.
        QByteArray stream = "\x00\x00\x00\x00\x00\x01\x00\x00"_ba + QByteArray(64 * 1024, 'a');
        CopyData::FrameReader reader;
        QCOMPARE(reader.append(stream), State::Complete);
        QCOMPARE(reader.frame().text.size(), 64 * 1024);
    }

    void encodeWritesTheHeader()
    {
        // encode adds only the header: the caller supplies the NUL, and it is counted, 8 + 1 = 9.
        QCOMPARE(CopyData::encode(1, "Ding.wav\x00"_ba), "\x00\x00\x00\x01\x00\x00\x00\x09"
                                                         "Ding.wav\x00"_ba);
    }
};

QTEST_GUILESS_MAIN(TestCopyData)
#include "tst_copydata.moc"
