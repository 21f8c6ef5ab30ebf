#include "tests/support/TestManifest.h"
#include "common/InstallationSettings.h"
#include "common/update/FileLine.h"
#include "common/update/ManifestLines.h"
#include "common/update/UpdateSignature.h"

#include <QTest>

using ByteLines = QList<QByteArray>;

class TestManifestFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ByteLines>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << ByteLines{"a", "b"};
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc") << ByteLines{"a", "b", "c"};
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << ByteLines{"a", "", "b"};
        QTest::newRow("empty lines between count") << QByteArray("a\r\n\r\nb") << ByteLines{"a", "", "b"};
        QTest::newRow("no break after the last line") << QByteArray("a\r\nb") << ByteLines{"a", "b"};
        QTest::newRow("text after a zero byte ignored")
            << QByteArray("a\r\nb\0c\r\nd", 10) << ByteLines{"a", "b"};
        QTest::newRow("empty") << QByteArray() << ByteLines{};
        QTest::newRow("only a break") << QByteArray("\r\n") << ByteLines{""};
    }

    void splitsLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(ByteLines, lines);
        QCOMPARE(SplitManifestLines(body), lines);
    }

    void verifies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("authentic");
        const ByteLines lines{"1.0.1.3,", "a.zip,,run.sh,00,", "b.zip,sub\\,,11,"};
        const QByteArray good = TestManifest::sign(lines);
        QByteArray lfOnly = good;
        lfOnly.replace("\r\n", "\n");
        QByteArray upperSignature = good;
        const qsizetype sigStart = good.indexOf(',') + 1;
        upperSignature.replace(sigStart, 128, good.mid(sigStart, 128).toUpper());
        QByteArray flipped = good;
        flipped[sigStart] = flipped[sigStart] == '0' ? '1' : '0';
        QByteArray versionChanged = good;
        versionChanged.replace(0, 7, "1.0.1.4");

        QTest::newRow("signed") << good << true;
        QTest::newRow("LF line ends sign the same") << lfOnly << true;
        QTest::newRow("upper-case signature") << upperSignature << true;
        QTest::newRow("signature bit changed") << flipped << false;
        QTest::newRow("version changed") << versionChanged << false;
        QTest::newRow("file line changed") << QByteArray(good).replace("run.sh", "evil.sh") << false;
        QTest::newRow("line removed") << QByteArray(good).replace("b.zip,sub\\,,11,\r\n", "") << false;
        QTest::newRow("empty line appended") << good + "\r\n" << false;
        QTest::newRow("signed by another key")
            << TestManifest::sign(lines, UpdateSignature::makeKeyPair().secretKey) << false;
        QTest::newRow("no signature field") << QByteArray("1.0.1.3,\r\na.zip,,run.sh,00,\r\n") << false;
        QTest::newRow("short signature") << QByteArray(good).remove(sigStart, 2) << false;
        QTest::newRow("signature on one comma only") << good.left(sigStart + 128) + "\r\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void verifies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, authentic);
        QCOMPARE(UpdateSignature::verify(SplitManifestLines(body), InstallationSettings().updatePublicKey), authentic);
    }

    void malformedPublicKeyVerifiesNothing()
    {
        const ByteLines lines = SplitManifestLines(TestManifest::sign({"1.0.1.3,"}));
        const QByteArray key = InstallationSettings().updatePublicKey;
        QVERIFY(UpdateSignature::verify(lines, key));
        QVERIFY(!UpdateSignature::verify(lines, key.left(62)));
        QVERIFY(!UpdateSignature::verify(lines, key.left(62) + "zz"));
        QVERIFY(!UpdateSignature::verify(lines, QByteArray()));
    }

    // The signing the publisher uses gives the bytes the document describes.
    void signMatchesTheDocumentedForm()
    {
        const ByteLines lines{"1.0.1.3,", "a.zip,,,00,", ""};
        const QByteArray documented = TestManifest::sign(lines);
        QCOMPARE(UpdateSignature::sign(lines, TestManifest::devSecretKey()).join("\r\n") + "\r\n", documented);
        // A second field already present is replaced.
        QCOMPARE(UpdateSignature::sign({"1.0.1.3,old,", "a.zip,,,00,", ""}, TestManifest::devSecretKey()),
                 SplitManifestLines(documented));
    }

    void devKeyIsTheBuiltInPublicKey()
    {
        QCOMPARE(UpdateSignature::publicKeyOf(TestManifest::devSecretKey()).toHex(),
                 InstallationSettings().updatePublicKey);
    }

    void names_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("plain") << QByteArray("a.zip,,,") << true;
        QTest::newRow("subfolder") << QByteArray("a.zip,data\\sounds\\,,") << true;
        QTest::newRow("dot folder") << QByteArray("a.zip,.\\data\\,,") << true;
        QTest::newRow("dots inside a name") << QByteArray("a..zip,x..y\\,,") << true;
        QTest::newRow("empty name") << QByteArray(",,,") << false;
        QTest::newRow("name ..") << QByteArray("..,,,") << false;
        QTest::newRow("name .") << QByteArray(".,,,") << false;
        QTest::newRow("name with slash") << QByteArray("x/a.zip,,,") << false;
        QTest::newRow("name with backslash") << QByteArray("..\\a.zip,,,") << false;
        QTest::newRow("name with drive") << QByteArray("C:a.zip,,,") << false;
        QTest::newRow("target ..") << QByteArray("a.zip,..\\,,") << false;
        QTest::newRow("target .. in the middle") << QByteArray("a.zip,a\\..\\..\\b\\,,") << false;
        QTest::newRow("target .. with slashes") << QByteArray("a.zip,a/../../,,") << false;
        QTest::newRow("absolute target") << QByteArray("a.zip,\\etc\\,,") << false;
        QTest::newRow("absolute target with slash") << QByteArray("a.zip,/etc/,,") << false;
        QTest::newRow("target on a drive") << QByteArray("a.zip,D:\\x\\,,") << false;
    }

    void names()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, acceptable);
        QCOMPARE(FileLine::read(line).namesAcceptable(), acceptable);
    }

    void fieldsAndDigest()
    {
        const QByteArray archive("PK archive bytes");
        const FileLine line = FileLine::read("a.zip,data\\,setup.sh /s," + TestManifest::sha256Hex(archive) + ",");
        QCOMPARE(line.ArchiveName, QByteArray("a.zip"));
        QCOMPARE(line.TargetSubdir, QByteArray("data\\"));
        QCOMPARE(line.RunAfter, QByteArray("setup.sh /s"));
        QCOMPARE(line.targetDir(u"/opt/b/"_qs), u"/opt/b/data/"_qs);
        QVERIFY(line.digestMatches(archive));
        QVERIFY(!line.digestMatches(archive + 'x'));
        QVERIFY(!line.digestMatches(QByteArray()));
        // The digest field is read after the three fields; a line without it matches nothing.
        QVERIFY(!FileLine::read("a.zip,,,").digestMatches(archive));
    }
};

QTEST_GUILESS_MAIN(TestManifestFormat)
#include "tst_manifest.moc"
