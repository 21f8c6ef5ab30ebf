/*
 * Checks an update manifest from its raw bytes to the verdict on a release. A body is split into
 * lines, the lines are verified against a public key, the version line is read for its release
 * fields, and a file line is read into names, digest and archive size. TestManifest builds and
 * signs the input, so a rejected row can differ from a good manifest in a single place. The cases
 * share no state, apart from the key set that the threshold rows have in common, and do not depend
 * on their order.
 */
#include "common/Fields.h"
#include "common/InstallationSettings.h"
#include "common/update/FileLine.h"
#include "common/update/ManifestLines.h"
#include "common/update/Sha256.h"
#include "common/update/UpdateSignature.h"
#include "common/update/UpdateTrust.h"
#include "tests/support/TestManifest.h"

#include <QCryptographicHash>
#include <QTest>

using namespace Qt::StringLiterals;

using ByteLines = QList<QByteArray>;

// Qt Test calls the slot with the _data suffix once, then runs the slot of the same name once per
// row. Column names and types must therefore agree with the QFETCH lines. A failed check returns
// from the slot and ends that row only.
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
        // Only CR followed by LF is a single break. Here LF ends "a" and CR then ends an empty
        // line, so three lines come out.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << ByteLines{"a", "", "b"};
        QTest::newRow("empty lines between count") << QByteArray("a\r\n\r\nb") << ByteLines{"a", "", "b"};
        QTest::newRow("no break after the last line") << QByteArray("a\r\nb") << ByteLines{"a", "b"};
        // The explicit length keeps the bytes behind the zero in the body; built from the literal
        // alone, the array would stop at "b" and the row would show nothing.
        QTest::newRow("text after a zero byte ignored") << QByteArray("a\r\nb\0c\r\nd", 10) << ByteLines{"a", "b"};
        QTest::newRow("empty") << QByteArray() << ByteLines{};
        // A break ends a line even with nothing before it: one empty line here, against none for
        // the empty body above.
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
        // Verification works on the split lines, so changing every break leaves the signed content
        // as it was.
        lfOnly.replace("\r\n", "\n");
        QByteArray upperSignature = good;
        const qsizetype sigStart = good.indexOf(',') + 1;
        upperSignature.replace(sigStart, 128, good.mid(sigStart, 128).toUpper());
        QByteArray flipped = good;
        // Picks a digit that is sure to differ: '0' becomes '1', anything else becomes '0'.
        flipped[sigStart] = flipped[sigStart] == '0' ? '1' : '0';
        QByteArray versionChanged = good;
        // The new version is also 7 bytes long, so the signature stays intact and only the signed
        // text differs.
        versionChanged.replace(0, 7, "1.0.1.4");

        QTest::newRow("signed") << good << true;
        QTest::newRow("LF line ends sign the same") << lfOnly << true;
        QTest::newRow("upper-case signature") << upperSignature << true;
        QTest::newRow("signature bit changed") << flipped << false;
        QTest::newRow("version changed") << versionChanged << false;
        // replace() works in place, so a copy is altered and good stays usable for the later rows.
        QTest::newRow("file line changed") << QByteArray(good).replace("run.sh", "evil.sh") << false;
        QTest::newRow("line removed") << QByteArray(good).replace("b.zip,sub\\,,11,\r\n", "") << false;
        // The body already ends with a break, so another one adds an empty last line. That line
        // counts as content, and the signature no longer fits.
        QTest::newRow("empty line appended") << good + "\r\n" << false;
        QTest::newRow("signed by another key")
            << TestManifest::sign(lines, UpdateSignature::makeKeyPair().secretKey) << false;
        QTest::newRow("no signature field") << QByteArray("1.0.1.3,\r\na.zip,,run.sh,00,\r\n") << false;
        QTest::newRow("short signature") << QByteArray(good).remove(sigStart, 2) << false;
        // Keeps the version and all 128 digits but drops the comma after them; a signature field
        // has to be closed to count.
        QTest::newRow("signature on one comma only") << good.left(sigStart + 128) + "\r\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void verifies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, authentic);
        QCOMPARE(UpdateSignature::verify(SplitManifestLines(body), TestManifest::devPublicKeyHex()), authentic);
    }

    void malformedPublicKeyVerifiesNothing()
    {
        const ByteLines lines = SplitManifestLines(TestManifest::sign({"1.0.1.3,"}));
        const QByteArray key = TestManifest::devPublicKeyHex();
        // The intact key must pass first, so that the failures below can only come from the damage
        // done to the key.
        QVERIFY(UpdateSignature::verify(lines, key));
        QVERIFY(!UpdateSignature::verify(lines, key.left(62)));
        // Brings back the two characters cut off above, but as letters that are not hex digits, so
        // length alone does not make a key valid.
        QVERIFY(!UpdateSignature::verify(lines, key.left(62) + "zz"));
        QVERIFY(!UpdateSignature::verify(lines, QByteArray()));
    }

    // The signing the publisher uses gives the bytes the document describes.
    void signMatchesTheDocumentedForm()
    {
        // The empty third line makes the document end in two breaks, which shows that a trailing
        // empty line survives both signing and splitting.
        const ByteLines lines{"1.0.1.3,", "a.zip,,,00,", ""};
        const QByteArray documented = TestManifest::sign(lines);
        // sign() returns lines without breaks and join() puts breaks only between them, so the
        // last one is added by hand.
        QCOMPARE(UpdateSignature::sign(lines, {TestManifest::devSecretKey()}).join("\r\n") + "\r\n", documented);
        // A second field already present is replaced.
        QCOMPARE(UpdateSignature::sign({"1.0.1.3,old,", "a.zip,,,00,", ""}, {TestManifest::devSecretKey()}),
                 SplitManifestLines(documented));
    }

    void signedManifestVerifies_data()
    {
        QTest::addColumn<QByteArray>("versionLine");
        QTest::newRow("version only") << QByteArray("1.0.1.3");
        QTest::newRow("empty signature field") << QByteArray("1.0.1.3,");
        QTest::newRow("old signature") << QByteArray("1.0.1.3,old,");
        QTest::newRow("fields after the signature") << QByteArray("1.0.1.3,old,1,");
        QTest::newRow("fields, no old signature") << QByteArray("1.0.1.3run,00,1,");
    }

    // Whatever the version line carries, what is signed is what is checked.
    void signedManifestVerifies()
    {
        QFETCH(QByteArray, versionLine);
        // Derived from the same secret key that signs below, so the two halves belong together.
        const QByteArray publicKey = UpdateSignature::publicKeyOf(TestManifest::devSecretKey()).toHex();
        const ByteLines signedLines =
            UpdateSignature::sign({versionLine, "a.zip,,,00,"}, {TestManifest::devSecretKey()});
        QVERIFY2(UpdateSignature::verify(signedLines, publicKey), signedLines.first().constData());
        QCOMPARE(GetField(signedLines.first(), 1), GetField(versionLine + ',', 1));
    }

    // Which release fields make a manifest malformed, read as the format says.
    void releaseFields_data()
    {
        QTest::addColumn<QByteArray>("fields"); // after "1.0.1.3,SIG,"
        QTest::addColumn<bool>("wellFormed");
        const QByteArray product = "product=brastovel,platform=linux-x86_64,";
        const QByteArray rest = "sequence=7,expires=2027-01-17T06:00:00Z,";
        QTest::newRow("all four") << product + rest << true;
        // "note" has no equals sign and "=" has no name; neither spoils the fields around it.
        QTest::newRow("any order, other names ignored") << "x=1," + rest + "note,=," + product << true;
        QTest::newRow("no product") << "platform=linux-x86_64," + rest << false;
        QTest::newRow("no expiry") << product + "sequence=7," << false;
        QTest::newRow("expiry without its zone") << product + "sequence=7,expires=2027-01-17T06:00:00," << false;
        QTest::newRow("expiry as a date") << product + "sequence=7,expires=2027-01-17," << false;
        QTest::newRow("negative sequence") << product + "sequence=-7,expires=2027-01-17T06:00:00Z," << false;
        QTest::newRow("sequence with a sign") << product + "sequence=+7,expires=2027-01-17T06:00:00Z," << false;
        // A repeated name is refused outright, so neither value can win by standing first or last.
        QTest::newRow("a field twice") << product + rest + "product=otherchat," << false;
        // Differs from the well-formed row by the final comma alone.
        QTest::newRow("last field unclosed") << product + "sequence=7,expires=2027-01-17T06:00:00Z" << false;
        const QByteArray key = TestManifest::devPublicKeyHex();
        // The form is a threshold, a colon, then keys parted by blanks. The threshold must lie
        // between 1 and the number of keys, so with one key 1 passes while 0 and 2 fail.
        QTest::newRow("key list") << product + rest + "keys=1:" + key + ',' << true;
        QTest::newRow("key list, threshold 0") << product + rest + "keys=0:" + key + ',' << false;
        QTest::newRow("key list, threshold above") << product + rest + "keys=2:" + key + ',' << false;
        // Two entries would satisfy the threshold of 2 by count, but the list is refused because
        // they are the same key.
        QTest::newRow("key list, a key twice") << product + rest + "keys=2:" + key + ' ' + key + ',' << false;
        QTest::newRow("key list, short key") << product + rest + "keys=1:" + key.left(62) + ',' << false;
    }

    void releaseFields()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, wellFormed);
        // The 128 letters merely fill the signature field. read() judges the form of the line and
        // does not check who signed it.
        const auto release = UpdateTrust::Release::read("1.0.1.3," + QByteArray(128, 'a') + ',' + fields);
        QCOMPARE(release.has_value(), wellFormed);
        // The well-formed rows all carry sequence=7, so one expected number serves them.
        if (release)
            QCOMPARE(release->sequence, 7);
    }

    // k of n counts distinct trusted keys: one key signing twice is one.
    void thresholdCountsDistinctKeys_data()
    {
        QTest::addColumn<QList<int>>("signers"); // indexes into the three keys
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one of two needed") << QList<int>{0} << false;
        QTest::newRow("the same key twice") << QList<int>{0, 0} << false;
        QTest::newRow("two trusted") << QList<int>{0, 2} << true;
        // Index 3 is the key left out of the trusted list, so two signatures yield one trusted
        // signer, short of the two needed.
        QTest::newRow("one trusted, one not") << QList<int>{1, 3} << false;
    }

    void thresholdCountsDistinctKeys()
    {
        QFETCH(QList<int>, signers);
        QFETCH(bool, accepted);
        // Static, so the keys are made on the first row and reused by the others. The first three
        // become trusted, the fourth stays a stranger.
        static const QList<QByteArray> keys{TestManifest::newSecretKey(), TestManifest::newSecretKey(),
                                            TestManifest::newSecretKey(), TestManifest::newSecretKey()};
        UpdateTrust::State state;
        state.keys = UpdateTrust::TrustedKeys::read("2:" + TestManifest::publicKeyHex(keys[0]) + ' '
                                                    + TestManifest::publicKeyHex(keys[1]) + ' '
                                                    + TestManifest::publicKeyHex(keys[2]));
        QVERIFY(state.keys);
        QList<QByteArray> secretKeys;
        // An index given twice puts the same secret key in the list twice, which is how {0, 0}
        // gets two signatures from one signer.
        for (const int i : signers)
            secretKeys << keys[i];
        const QByteArray body = TestManifest::signWith({TestManifest::release("1.0.1.3")}, secretKeys);
        const UpdateTrust::Verdict verdict =
            UpdateTrust::evaluate(SplitManifestLines(body), state, QByteArray(), QDateTime::currentDateTimeUtc());
        QCOMPARE(verdict.outcome == UpdateTrust::Outcome::Accepted, accepted);
        // A refused row must fail for its signatures. Without this check, a refusal for some other
        // reason would pass as well.
        QCOMPARE(verdict.outcome == UpdateTrust::Outcome::NotAuthentic, !accepted);
    }

    // The development key, whose secret half is public, is built in only
    // where the build is not meant for installation.
    void builtInKeyFollowsTheBuildKind()
    {
        const QByteArray devKey = UpdateSignature::publicKeyOf(TestManifest::devSecretKey()).toHex();
        if (BRASTOVEL_INSTALLABLE_BUILD)
            QVERIFY(InstallationSettings::builtInUpdatePublicKey() != devKey);
        else
            QCOMPARE(InstallationSettings::builtInUpdatePublicKey(), devKey);
    }

    void names_data()
    {
        // The first three fields of a line are the archive name, the target subfolder and the
        // command to run afterwards.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("plain") << QByteArray("a.zip,,,") << true;
        QTest::newRow("subfolder") << QByteArray("a.zip,data\\sounds\\,,") << true;
        QTest::newRow("dot folder") << QByteArray("a.zip,.\\data\\,,") << true;
        // Two dots are refused only as a whole path part, not as a piece of a longer name.
        QTest::newRow("dots inside a name") << QByteArray("a..zip,x..y\\,,") << true;
        QTest::newRow("empty name") << QByteArray(",,,") << false;
        QTest::newRow("name ..") << QByteArray("..,,,") << false;
        QTest::newRow("name .") << QByteArray(".,,,") << false;
        QTest::newRow("name with slash") << QByteArray("x/a.zip,,,") << false;
        QTest::newRow("name with backslash") << QByteArray("..\\a.zip,,,") << false;
        QTest::newRow("name with drive") << QByteArray("C:a.zip,,,") << false;
        QTest::newRow("target ..") << QByteArray("a.zip,..\\,,") << false;
        // Goes down one folder and up two, so it leaves the installation folder although it starts
        // inside it.
        QTest::newRow("target .. in the middle") << QByteArray("a.zip,a\\..\\..\\b\\,,") << false;
        QTest::newRow("target .. with slashes") << QByteArray("a.zip,a/../../,,") << false;
        QTest::newRow("absolute target") << QByteArray("a.zip,\\etc\\,,") << false;
        QTest::newRow("absolute target with slash") << QByteArray("a.zip,/etc/,,") << false;
        QTest::newRow("target on a drive") << QByteArray("a.zip,D:\\x\\,,") << false;
        // Only the program part of the command has to stay inside. The "../x" here is an argument
        // and is let through.
        QTest::newRow("command in the target") << QByteArray("a.zip,,setup.sh /s ../x,") << true;
        QTest::newRow("command in a subfolder") << QByteArray("a.zip,,bin\\setup.sh,") << true;
        // A quote anywhere could regroup the words of the command that runs.
        QTest::newRow("quoted command with a blank") << QByteArray("a.zip,,\"my setup.sh\" /s,") << false;
        QTest::newRow("quote as the target") << QByteArray("a.zip,\",../../../bin/sh\" -c \"id\",") << false;
        QTest::newRow("quote in the name") << QByteArray("a\".zip,,,") << false;
        QTest::newRow("tab in the command") << QByteArray("a.zip,,setup.sh\t/s,") << false;
        // The escape character is a control character, refused like the tab above. The backslash
        // after it also ends the hex escape in the literal.
        QTest::newRow("escape in the target") << QByteArray("a.zip,x\x1b\\,,") << false;
        QTest::newRow("command climbs out") << QByteArray("a.zip,,../../usr/bin/touch x,") << false;
        QTest::newRow("command climbs out midway") << QByteArray("a.zip,,bin\\..\\..\\x,") << false;
        QTest::newRow("quoted command climbs out") << QByteArray("a.zip,,\"..\"/x,") << false;
        QTest::newRow("absolute command") << QByteArray("a.zip,,/usr/bin/touch /tmp/x,") << false;
        QTest::newRow("absolute command, backslash") << QByteArray("a.zip,,\\bin\\sh,") << false;
        QTest::newRow("command on a drive") << QByteArray("a.zip,,C:\\x.exe,") << false;
        // The leading blank must not hide that the path behind it is absolute.
        QTest::newRow("command after a blank") << QByteArray("a.zip,, /usr/bin/touch,") << false;
    }

    void names()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, acceptable);
        QCOMPARE(FileLine::read(line).namesAcceptable(), acceptable);
    }

    // The program is judged on the command line as it is split when started.
    void programInside_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("inside");
        QTest::newRow("program in the target") << u"\"/opt/b r/sounds/\"setup.sh /s"_s << true;
        QTest::newRow("program in a subfolder") << u"\"/opt/b r/sounds/\"bin/x"_s << true;
        // The adjoining quoted pieces form one word, "/opt/b r/sounds/../../../bin/sh". Three
        // steps up from three folders reach the root, so the program is /bin/sh.
        QTest::newRow("quote closes the target early")
            << u"\"/opt/b r/sounds/\"\"../../../bin/sh\" -c \"id\""_s << false;
        // The program must lie below the folder; naming the folder itself is not enough.
        QTest::newRow("the folder itself") << u"\"/opt/b r/sounds/\" x"_s << false;
        QTest::newRow("climbs out") << u"\"/opt/b r/sounds/\"../x"_s << false;
        // Resolves to "/opt/b r/sounds2/x", which begins with the same letters as the folder. A
        // plain text comparison without the closing slash would accept it.
        QTest::newRow("a sibling folder") << u"\"/opt/b r/sounds/\"../sounds2/x"_s << false;
    }

    void programInside()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, inside);
        QCOMPARE(IsProgramInside(commandLine, u"/opt/b r/sounds/"_s), inside);
    }

    void fieldsAndDigest()
    {
        const QByteArray archive("PK archive bytes");
        const QByteArray sha256 = QCryptographicHash::hash(archive, QCryptographicHash::Sha256);
        // The archive is 16 bytes long, which is the number given in the fifth field.
        const FileLine line = FileLine::read("a.zip,data\\,setup.sh /s," + TestManifest::sha256Hex(archive) + ",16,");
        QCOMPARE(line.ArchiveName, QByteArray("a.zip"));
        QCOMPARE(line.TargetSubdir, QByteArray("data\\"));
        QCOMPARE(line.RunAfter, QByteArray("setup.sh /s"));
        QCOMPARE(line.archiveSize, qint64(16));
        // The manifest writes the subfolder with a backslash; targetDir() turns it into a slash
        // for the local path.
        QCOMPARE(line.targetDir(u"/opt/b/"_s), u"/opt/b/data/"_s);
        // The manifest holds the digest as hex text, whereas digestMatches() is given the raw
        // bytes.
        QVERIFY(line.digestMatches(sha256));
        QVERIFY(!line.digestMatches(QCryptographicHash::hash(archive + 'x', QCryptographicHash::Sha256)));
        QVERIFY(!line.digestMatches(QByteArray()));
        // The digest field is read after the three fields; a line without it matches nothing.
        QVERIFY(!FileLine::read("a.zip,,,").digestMatches(sha256));
    }

    // Known digests, given whole or in pieces.
    void sha256_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("digestHex");
        const QByteArray abc("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // No piece is added at all, so result() must also work on a hash that was never fed.
        QTest::newRow("empty") << QList<QByteArray>{}
                               << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QList<QByteArray>{"abc"} << abc;
        // Where the pieces are cut must not matter, and an empty piece must change nothing.
        QTest::newRow("abc in pieces") << QList<QByteArray>{"a", "", "bc"} << abc;
    }

    void sha256()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, digestHex);
        Sha256 hash;
        for (const QByteArray &piece : pieces)
            hash.addData(piece);
        QCOMPARE(hash.result().toHex(), digestHex);
    }

    void archiveSizeField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<qint64>("size");
        QTest::newRow("bytes") << QByteArray("123456") << qint64(123456);
        // Larger than 4294967295, the highest 32-bit value, so the size has to be kept in 64 bits.
        QTest::newRow("beyond 4 GiB") << QByteArray("5000000000") << qint64(5000000000);
        // Read as decimal; taken as octal, 0042 would give 34.
        QTest::newRow("leading zeros") << QByteArray("0042") << qint64(42);
        QTest::newRow("missing") << QByteArray() << qint64(0);
        // Only plain digits count as a size. Qt's own number conversion would accept this sign and
        // the leading blank below, so the field needs a stricter reading.
        QTest::newRow("sign") << QByteArray("+5") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << qint64(0);
        QTest::newRow("blank") << QByteArray(" 5") << qint64(0);
        QTest::newRow("hex") << QByteArray("0x10") << qint64(0);
        // Exceeds the range of qint64, whose maximum has 19 digits, and must give 0, not a wrapped
        // number.
        QTest::newRow("too many digits") << QByteArray("9999999999999999999999") << qint64(0);
    }

    void archiveSizeField()
    {
        QFETCH(QByteArray, field);
        QFETCH(qint64, size);
        QCOMPARE(FileLine::read("a.zip,,,00," + field + ",").archiveSize, size);
    }
};

// Needs no display, since only a QCoreApplication is made.
QTEST_GUILESS_MAIN(TestManifestFormat)
#include "tst_manifest.moc"
