/*
 * Checks how comma-ended fields are picked out of a byte string and how dotted version numbers are
 * compared. GetField counts from 1 and answers with an empty field where there is none, while
 * IsNewerVersion raises ConversionError for parts it cannot read. The comparison goes from left to
 * right and the first differing part decides, which is why some malformed versions still get an
 * answer and others throw.
 */
#include "common/ConversionError.h"
#include "common/Fields.h"
#include "common/Version.h"

#include <QTest>

class TestFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getField_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("field");

        QTest::newRow("first of three") << QByteArray("a,bb,ccc,") << 1 << QByteArray("a");
        QTest::newRow("second of three") << QByteArray("a,bb,ccc,") << 2 << QByteArray("bb");
        QTest::newRow("third of three") << QByteArray("a,bb,ccc,") << 3 << QByteArray("ccc");
        // A field ends with its comma, so text without one holds no field at all.
        QTest::newRow("no comma") << QByteArray("abc") << 1 << QByteArray();
        QTest::newRow("leading comma") << QByteArray(",abc,") << 1 << QByteArray();
        QTest::newRow("after last comma is no field") << QByteArray("ab,cd") << 2 << QByteArray();
        // With a single comma, index 3 gives the first field again. An empty answer is therefore
        // no dependable sign that the index lies past the end.
        QTest::newRow("two past last comma wraps") << QByteArray("ab,cd") << 3 << QByteArray("ab");
        QTest::newRow("empty middle field") << QByteArray("a,,c,") << 2 << QByteArray();
        QTest::newRow("index zero") << QByteArray("a,b,") << 0 << QByteArray();
        QTest::newRow("negative index") << QByteArray("a,b,") << -1 << QByteArray();
        QTest::newRow("empty text") << QByteArray() << 1 << QByteArray();
        // No second byte of a code page 949 character equals the comma, so splitting at the comma
        // byte cannot cut a character.
        QTest::newRow("code page 949 bytes")
            << QByteArray("\xc8\xab\xb1\xe6\xb5\xbf,010,") << 1 << QByteArray("\xc8\xab\xb1\xe6\xb5\xbf");
    }

    void getField()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, index);
        QFETCH(QByteArray, field);
        QCOMPARE(GetField(text, index), field);
    }

    void isNewerVersion_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("candidate");
        QTest::addColumn<bool>("newer");

        QTest::newRow("equal") << QByteArray("1.0.1.2") << QByteArray("1.0.1.2") << false;
        QTest::newRow("larger fourth") << QByteArray("1.0.1.2") << QByteArray("1.0.1.3") << true;
        // As text "10" sorts before "2"; as numbers 10 is larger.
        QTest::newRow("numeric not textual") << QByteArray("1.0.1.2") << QByteArray("1.0.1.10") << true;
        QTest::newRow("smaller second decides") << QByteArray("1.1.0.0") << QByteArray("1.0.9.9") << false;
        // The second part, 0 against 1, settles it before "x" is converted, so this row gives
        // false and does not throw.
        QTest::newRow("smaller second, junk after") << QByteArray("1.1.0.0") << QByteArray("1.0.x.") << false;
        QTest::newRow("leading zeros") << QByteArray("1.0.1.2") << QByteArray("01.00.01.002") << false;
        // The third part, 2 against 1, decides, so the missing fourth is not needed. Compare the
        // row "missing fourth part reached", where the first three are equal.
        QTest::newRow("three parts decided at third") << QByteArray("1.0.1.2") << QByteArray("1.0.2") << true;
        QTest::newRow("older major") << QByteArray("2.0.0.0") << QByteArray("1.9.9.9") << false;
    }

    void isNewerVersion()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, candidate);
        QFETCH(bool, newer);
        QCOMPARE(IsNewerVersion(current, candidate), newer);
    }

    void isNewerVersionConversionErrors_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("candidate");

        QTest::newRow("missing fourth part reached") << QByteArray("1.0.1.2") << QByteArray("1.0.1");
        QTest::newRow("empty candidate") << QByteArray("1.0.1.2") << QByteArray();
        QTest::newRow("letters") << QByteArray("1.0.1.2") << QByteArray("1.0.a.2");
        QTest::newRow("comma kept in version") << QByteArray("1.0.1.2") << QByteArray("1.0.1.2,");
        // The second part is " 0", and the blank is not trimmed before conversion.
        QTest::newRow("blank inside part") << QByteArray("1.0.1.2") << QByteArray("1. 0.1.2");
        QTest::newRow("five parts") << QByteArray("1.0.1.2") << QByteArray("1.0.1.2.5");
        // This throws although 9 against 1 would settle the first part: a surplus part is an error
        // even where the comparison would not reach it.
        QTest::newRow("five parts in current") << QByteArray("1.0.1.2.5") << QByteArray("9.0.0.0");
        // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, passing for the same major
        // number as the current version.
        QTest::newRow("beyond 32 bits") << QByteArray("1.0.1.2") << QByteArray("4294967297.0.0.0");
    }

    void isNewerVersionConversionErrors()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, candidate);
        QVERIFY_THROWS_EXCEPTION(ConversionError, IsNewerVersion(current, candidate));
    }
};

QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
