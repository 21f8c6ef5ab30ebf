/*
 * Checks the conversion between QString and code page 949 bytes, and two byte-string helpers,
 * trimmed and strToInt. Text that fits must survive encode and decode unchanged, with byteLength
 * agreeing with the encoded size. What cannot be converted must raise ConversionError, except in
 * decodeLenient, which puts a replacement character in its place. The throwing rows are as much
 * part of the contract as the good ones, since callers learn of bad input by the exception.
 */
#include "common/ConversionError.h"
#include "common/Cp949.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCp949 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("ascii") << u"LO:abc,"_s << QByteArray("LO:abc,");
        // Three syllables of two bytes each, so byteLength must give 6 and not the three
        // characters of the QString.
        QTest::newRow("KS X 1001 hangul") << u"홍길동"_s << QByteArray("\xc8\xab\xb1\xe6\xb5\xbf");
        // Outside KS X 1001: only the code page's extension holds it.
        QTest::newRow("extension syllable") << u"똠"_s << QByteArray("\x8c\x63");
        // The second byte of the syllable, 0x63, is also the letter "c", so bytes cannot be judged
        // one at a time. The literal is split because "b" is a hex digit and would be drawn into
        // the escape.
        QTest::newRow("mixed") << u"a똠b"_s
                               << QByteArray("a\x8c\x63"
                                             "b");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp949::encode(text), bytes);
        QCOMPARE(Cp949::decode(bytes), text);
        QCOMPARE(Cp949::byteLength(text), bytes.size());
    }

    void unrepresentableIsReported_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("emoji") << u"hi 😀"_s;
        QTest::newRow("thai") << u"ก"_s;
    }

    void unrepresentableIsReported()
    {
        QFETCH(QString, text);
        // canEncode answers beforehand without throwing. byteLength throws like encode, so a
        // length is not given for text that could not be encoded.
        QVERIFY(!Cp949::canEncode(text));
        QVERIFY_THROWS_EXCEPTION(ConversionError, Cp949::encode(text));
        QVERIFY_THROWS_EXCEPTION(ConversionError, Cp949::byteLength(text));
    }

    // Bytes that stand for no character: refused by decode, shown as U+FFFD
    // (one per sequence) by decodeLenient, with the characters around kept.
    void invalidBytesAreReported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lead byte at the end") << QByteArray("ab\xc8") << u"ab\uFFFD"_s;
        QTest::newRow("0x80") << QByteArray("a\x80"
                                            "b")
                              << u"a\uFFFDb"_s;
        QTest::newRow("0xFF") << QByteArray("a\xff"
                                            "b")
                              << u"a\uFFFDb"_s;
        // The two bytes 0xc9 0xa1 give one U+FFFD, not two, and reading goes on at the next pair.
        QTest::newRow("user-defined pair") << QByteArray("\xc9\xa1\xb0\xa1") << u"\uFFFD가"_s;
        // The digit is no valid second byte, so only 0xb0 is replaced and "1" is kept.
        QTest::newRow("lead byte before a digit") << QByteArray("\xb0"
                                                                "1")
                                                  << u"\uFFFD1"_s;
        // After the stray 0x80 the pairs must line up again: b0 a1, then 80, then b0 a1.
        QTest::newRow("among Hangul") << QByteArray("\xb0\xa1\x80\xb0\xa1") << u"가\uFFFD가"_s;
    }

    void invalidBytesAreReported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QVERIFY_THROWS_EXCEPTION(ConversionError, Cp949::decode(bytes));
        QCOMPARE(Cp949::decodeLenient(bytes), shown);
        // The converter kept between calls must not carry the error over.
        QCOMPARE(Cp949::decode(QByteArray("\xb0\xa1"
                                          "a")),
                 u"가a"_s);
    }

    void trimming_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // The blank between "b" and "c" stays; only the two ends are trimmed. The blank after \x01
        // also ends that hex escape, which would otherwise take in "ab".
        QTest::newRow("blanks and controls") << QByteArray(" \t\r\n\x01 ab c \x1f\x20") << QByteArray("ab c");
        QTest::newRow("nothing to trim") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("only blanks") << QByteArray(" \t ") << QByteArray();
        // Where char is signed these bytes are negative, and a plain comparison with the blank
        // would trim them away.
        QTest::newRow("high bytes kept") << QByteArray(" \xc8\xab ") << QByteArray("\xc8\xab");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void trimming()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(trimmed(in), out);
    }

    void strToInt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << QByteArray("0") << true << 0;
        QTest::newRow("plain") << QByteArray("12345") << true << 12345;
        QTest::newRow("plus sign") << QByteArray("+7") << true << 7;
        QTest::newRow("minus sign") << QByteArray("-7") << true << -7;
        QTest::newRow("int max") << QByteArray("2147483647") << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
        // applied.
        QTest::newRow("int min") << QByteArray("-2147483648") << true << int(-2147483647 - 1);
        // One above the largest int must throw, not wrap round to a negative number. The value
        // column is not read in rows marked false.
        QTest::newRow("over max") << QByteArray("2147483648") << false << 0;
        QTest::newRow("under min") << QByteArray("-2147483649") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        QTest::newRow("sign only") << QByteArray("-") << false << 0;
        // strToInt does not trim, so a blank in front is an error.
        QTest::newRow("blank") << QByteArray(" 1") << false << 0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0;
        QTest::newRow("trailing letter") << QByteArray("10a") << false << 0;
    }

    void strToInt()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        // The leading :: picks the global function; inside this class the plain name means the
        // test method.
        if (valid)
            QCOMPARE(::strToInt(text), value);
        else
            QVERIFY_THROWS_EXCEPTION(ConversionError, ::strToInt(text));
    }
};

QTEST_GUILESS_MAIN(TestCp949)
#include "tst_cp949.moc"
