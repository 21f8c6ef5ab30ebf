/*
 * Runs the publishing tool as a separate process and checks its exit code, its standard output and
 * the files it leaves. The archives are built on the spot, and their bytes are kept so that the
 * expected hashes and sizes can be worked out. Signed manifests are split into lines and checked
 * with UpdateSignature against the development key or a key made for the test. The refusal rows
 * share one test, which expects a failing exit code and no output file.
 */
#include "common/update/ManifestLines.h"
#include "common/update/UpdateSignature.h"
#include "tests/support/TestManifest.h"
#include "tools/tarnwick-publish/ZipBuilder.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    // Stays -1 when the tool could not be started or did not finish in time.
    int exitCode = -1;
    QByteArray out;
};

// Waits up to 30 seconds for the tool. Only standard output is collected, so error messages do not
// get into the comparisons.
Outcome publish(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(PUBLISH_PATH), arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

// Returns the bytes of the archive it writes, so the caller can compute the hash and size the
// manifest should list.
QByteArray writeArchive(const QString &path, const QByteArray &content)
{
    const QByteArray data = ZipBuilder().add("f", content).build();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return data;
}

} // namespace

class TestPublish : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void makesAKeyPair()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath(u"release.key"_s);
        const Outcome made = publish({u"make-key"_s, keyFile});
        QCOMPARE(made.exitCode, 0);
        // Only the owner may read or write the secret key. Qt reports the rights of the owner and
        // of the current user separately, and here they are the same person.
        QCOMPARE(QFile::permissions(keyFile),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QByteArray secret = UpdateSignature::readSecretKeyFile(keyFile);
        // The output is exactly one settings line with the public key in hex, and it must belong
        // to the secret key just written.
        QCOMPARE(made.out, "UpdatePublicKey=" + UpdateSignature::publicKeyOf(secret).toHex() + "\n");

        // An existing key is never overwritten.
        QCOMPARE(publish({u"make-key"_s, keyFile}).exitCode, 1);
        // Beyond the exit code, the key on disk has to be the same as before.
        QCOMPARE(UpdateSignature::readSecretKeyFile(keyFile), secret);
    }

    void signsAManifest()
    {
        QTemporaryDir dir;
        const QByteArray a = writeArchive(dir.filePath(u"a.zip"_s), "a");
        const QByteArray b = writeArchive(dir.filePath(u"tarnwick._ex"_s), "b");
        const QString output = dir.filePath(u"filelist.txt"_s);
        // --target and --run come after a.zip and apply to that archive only; the second archive
        // has neither, so its two fields stay empty.
        const Outcome signing =
            publish({u"sign"_s, u"--version"_s, u"1.0.1.3"_s, u"--sequence"_s, u"41"_s, u"--key"_s,
                     QStringLiteral(BRASTOVEL_SOURCE_DIR "/tools/dev-keys/tarnwick-dev-signing.key"), u"--output"_s,
                     output, dir.filePath(u"a.zip"_s), u"--target"_s, u"data/sounds"_s, u"--run"_s, u"setup.sh /s"_s,
                     dir.filePath(u"tarnwick._ex"_s)});
        QCOMPARE(signing.exitCode, 0);
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        // Thirty days from signing by default.
        const qsizetype at = body.indexOf("expires=") + 8;
        // A UTC time such as 2030-01-31T12:00:00Z is 20 characters long.
        const QDateTime expires = QDateTime::fromString(QString::fromLatin1(body.mid(at, 20)), Qt::ISODate);
        // The tool reads the clock a little earlier than this line does, hence two minutes of
        // leeway.
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().addDays(30).secsTo(expires)) < 120);
        // The expiry is taken from the manifest itself, as its exact second cannot be known
        // beforehand; everything else is compared byte for byte. The target data/sounds appears as
        // data\sounds\, with backslashes and a closing one.
        QCOMPARE(body, TestManifest::sign({TestManifest::release("1.0.1.3", 41, expires),
                                           "a.zip,data\\sounds\\,setup.sh /s," + TestManifest::sha256Hex(a) + ","
                                               + QByteArray::number(a.size()) + ",",
                                           "tarnwick._ex,,," + TestManifest::sha256Hex(b) + ","
                                               + QByteArray::number(b.size()) + ","}));
        QVERIFY(UpdateSignature::verify(SplitManifestLines(body), TestManifest::devPublicKeyHex()));
    }

    // Signed by each --key, with the key list an installation moves to.
    void signsAKeyList()
    {
        QTemporaryDir dir;
        writeArchive(dir.filePath(u"a.zip"_s), "a");
        const QByteArray newKey = TestManifest::newSecretKey();
        const QString newKeyFile = dir.filePath(u"new.key"_s);
        UpdateSignature::writeSecretKeyFile(newKeyFile, newKey);
        // Without --output the manifest goes to standard output, where it is read from below.
        const Outcome signing = publish(
            {u"sign"_s, u"--version"_s, u"1.0.1.3"_s, u"--key"_s,
             QStringLiteral(BRASTOVEL_SOURCE_DIR "/tools/dev-keys/tarnwick-dev-signing.key"), u"--key"_s, newKeyFile,
             u"--keys"_s, u"1:"_s + QString::fromLatin1(TestManifest::publicKeyHex(newKey)), dir.filePath(u"a.zip"_s)});
        QCOMPARE(signing.exitCode, 0);
        const QList<QByteArray> lines = SplitManifestLines(signing.out);
        // Each key is checked by itself, so an installation that knows only one of the two accepts
        // the manifest.
        QVERIFY(UpdateSignature::verify(lines, TestManifest::devPublicKeyHex()));
        QVERIFY(UpdateSignature::verify(lines, TestManifest::publicKeyHex(newKey)));
        // The key list stands at the end of the first line. The 1 before the colon is how many of
        // the listed keys have to sign.
        QVERIFY2(lines[0].endsWith(",keys=1:" + TestManifest::publicKeyHex(newKey) + ','), lines[0].constData());
    }

    void refuses_data()
    {
        // The word ARCHIVE in a row stands for the archive's path. It is needed where --target or
        // --run must follow the archive they belong to.
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("archiveName");
        QTest::newRow("three-part version") << QStringList{u"--version"_s, u"1.0.1"_s} << u"a.zip"_s;
        QTest::newRow("comma in the archive name") << QStringList{u"--version"_s, u"1.0.1.3"_s} << u"a,b.zip"_s;
        QTest::newRow("target outside") << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--target"_s,
                                                       u"../x"_s}
                                        << u"a.zip"_s;
        QTest::newRow("comma in the command")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--run"_s, u"a,b"_s} << u"a.zip"_s;
        QTest::newRow("command outside the target")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--run"_s, u"../x.sh"_s} << u"a.zip"_s;
        QTest::newRow("absolute command")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--run"_s, u"/bin/sh x"_s} << u"a.zip"_s;
        QTest::newRow("quote in the target") << QStringList{u"--version"_s,
                                                            u"1.0.1.3"_s,
                                                            u"ARCHIVE"_s,
                                                            u"--target"_s,
                                                            u"\""_s,
                                                            u"--run"_s,
                                                            u"../../bin/sh\" -c \"id\""_s}
                                             << u"a.zip"_s;
        QTest::newRow("quote in the command")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--run"_s, u"x\" /bin/sh"_s} << u"a.zip"_s;
        QTest::newRow("control character in the command")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"ARCHIVE"_s, u"--run"_s, u"x.sh\t-y"_s} << u"a.zip"_s;
        QTest::newRow("quote in the archive name") << QStringList{u"--version"_s, u"1.0.1.3"_s} << u"a\".zip"_s;
        QTest::newRow("no version") << QStringList{} << u"a.zip"_s;
        // A key made just now, while the manifest is signed with the development key only, so the
        // listed key has not signed it.
        const QString otherKey = QString::fromLatin1(TestManifest::publicKeyHex(TestManifest::newSecretKey()));
        QTest::newRow("key list its keys do not sign")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"--keys"_s, u"1:"_s + otherKey} << u"a.zip"_s;
        // The list asks for two signatures but names a single key, so it could never be met.
        QTest::newRow("threshold above the keys")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"--keys"_s,
                           u"2:"_s + QString::fromLatin1(TestManifest::devPublicKeyHex())}
            << u"a.zip"_s;
        QTest::newRow("no expiry") << QStringList{u"--version"_s, u"1.0.1.3"_s, u"--expires-days"_s, u"0"_s}
                                   << u"a.zip"_s;
        QTest::newRow("negative sequence")
            << QStringList{u"--version"_s, u"1.0.1.3"_s, u"--sequence"_s, u"-1"_s} << u"a.zip"_s;
    }

    void refuses()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, archiveName);
        QTemporaryDir dir;
        const QString archive = dir.filePath(archiveName);
        writeArchive(archive, "a");
        const QString output = dir.filePath(u"filelist.txt"_s);
        QStringList arguments{u"sign"_s, u"--key"_s,
                              QStringLiteral(BRASTOVEL_SOURCE_DIR "/tools/dev-keys/tarnwick-dev-signing.key"),
                              u"--output"_s, output};
        // Rows that do not place the archive themselves get it here, ahead of their options.
        if (!extra.contains(u"ARCHIVE"_s))
            arguments << archive;
        for (const QString &word : extra)
            arguments << (word == u"ARCHIVE" ? archive : word);
        QVERIFY(publish(arguments).exitCode != 0);
        // A refusal must not leave a manifest behind, not even a partly written one.
        QVERIFY(!QFile::exists(output));
    }
};

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
