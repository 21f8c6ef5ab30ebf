/*
 * Checks how InstallationSettings reads installation.ini: which values stand in for missing keys,
 * how written values replace them, and which written values are listed as problems. Reading and
 * judging are separate: load keeps a value as written even when it is unusable, and records its
 * key and text in problems. Code that uses a setting can therefore ask problem for its key, and
 * notice turns an entry into the message for the user. Each test writes its own file in a
 * temporary folder, which goes away with the QTemporaryDir.
 */
#include "common/InstallationSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestInstallationSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingFileGivesDefaults()
    {
        // The folder exists but the file is not created, so load has to cope with a path that
        // cannot be opened.
        QTemporaryDir dir;
        const InstallationSettings s = InstallationSettings::load(dir.filePath(u"installation.ini"_s));
        QCOMPARE(s.messagingServer, u"127.0.0.1"_s);
        QCOMPARE(s.messagingPort, 8000);
        QCOMPARE(s.webHost, u"http://127.0.0.1:8080"_s);
        QCOMPARE(s.updateHost, u"http://127.0.0.1:8080"_s);
        QCOMPARE(s.useridKey, QByteArray("qpvnrgwhaezcmyx"));
        QCOMPARE(s.passwordKey, QByteArray("lbjxhwqvecunpgz"));
        // A build setting; which key it is, is tested with the manifest.
        QCOMPARE(s.updatePublicKey, InstallationSettings::builtInUpdatePublicKey());
    }

    void fileOverridesOnlyItsKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"installation.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("MessagingServer=msg.example.test\n"
                   "MessagingPort=8100\n"
                   "WebHost=https://www.example.test\n"
                   "UseridKey=abc\n"
                   "UpdatePublicKey=00ff\n");
        // Closing writes out what QFile still buffers; without it load could read an empty or
        // partial file.
        file.close();

        const InstallationSettings s = InstallationSettings::load(path);
        QCOMPARE(s.messagingServer, u"msg.example.test"_s);
        QCOMPARE(s.messagingPort, 8100);
        QCOMPARE(s.webHost, u"https://www.example.test"_s);
        // UpdateHost is not in the file and keeps its default; it does not follow the WebHost that
        // was set.
        QCOMPARE(s.updateHost, u"http://127.0.0.1:8080"_s);
        QCOMPARE(s.useridKey, QByteArray("abc"));
        QCOMPARE(s.passwordKey, QByteArray("lbjxhwqvecunpgz"));
        // Four hex digits are no usable key, yet load hands them over unchanged. The row "public
        // key short" below expects them to be listed as a problem as well.
        QCOMPARE(s.updatePublicKey, QByteArray("00ff"));
    }

    // Each value is checked on its own: an unusable one is reported with its
    // key and its text as written; a usable one is not.
    void valuesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("problemKey"); // empty: the value is usable
        QTest::addColumn<QString>("problemValue");
        // An empty problemKey marks the line as usable; valuesAreChecked chooses its branch by it.
        const auto ok = [](const char *name, const char *line) {
            QTest::newRow(name) << QByteArray(line) << QString() << QString();
        };
        const auto bad = [](const char *name, const char *line, const QString &key, const QString &value) {
            QTest::newRow(name) << QByteArray(line) << key << value;
        };
        ok("server name", "MessagingServer=msg.example.test");
        ok("server address", "MessagingServer=10.0.0.7");
        ok("server IPv6 address", "MessagingServer=::1");
        // The bytes are the UTF-8 form of 서버, so a host name outside ASCII is usable.
        ok("server name in Hangul", "MessagingServer=\xec\x84\x9c\xeb\xb2\x84.example.test");
        // A key that is present but empty is a problem, while a key that is absent takes its
        // default.
        bad("server empty", "MessagingServer=", u"MessagingServer"_s, QString());
        bad("server with a scheme", "MessagingServer=http://msg.example.test", u"MessagingServer"_s,
            u"http://msg.example.test"_s);
        bad("server with a blank", "MessagingServer=msg example", u"MessagingServer"_s, u"msg example"_s);
        ok("port", "MessagingPort=8100");
        // The whole value has to be a number; it is not read as 80 up to the first letter.
        bad("port not a number", "MessagingPort=80a", u"MessagingPort"_s, u"80a"_s);
        bad("port zero", "MessagingPort=0", u"MessagingPort"_s, u"0"_s);
        // Ports end at 65535, so this is the first value too large.
        bad("port too large", "MessagingPort=65536", u"MessagingPort"_s, u"65536"_s);
        ok("web host https with a path", "WebHost=https://www.example.test/brastovel");
        // The line is split at its first equals sign, which leaves "=x" as the value.
        bad("web host doubled equals sign", "WebHost==x", u"WebHost"_s, u"=x"_s);
        bad("web host misspelt scheme", "WebHost=htp://www.example.test", u"WebHost"_s, u"htp://www.example.test"_s);
        bad("web host without scheme", "WebHost=www.example.test", u"WebHost"_s, u"www.example.test"_s);
        // A path after the host is accepted, as in the row above for https, but a query is not.
        bad("web host with a query", "WebHost=http://www.example.test/?a=1", u"WebHost"_s,
            u"http://www.example.test/?a=1"_s);
        bad("web host empty", "WebHost=", u"WebHost"_s, QString());
        ok("update host", "UpdateHost=http://update.example.test:8081");
        bad("update host ftp", "UpdateHost=ftp://update.example.test", u"UpdateHost"_s, u"ftp://update.example.test"_s);
        // 64 hex digits, that is 32 bytes. The last row has the same length but ends in "z", so
        // length alone does not make a key usable.
        ok("public key", "UpdatePublicKey=2880e720e9dc9f70406af9f7979eb19bc3f595dbf8ab7f2751077736ebb6d63a");
        bad("public key short", "UpdatePublicKey=00ff", u"UpdatePublicKey"_s, u"00ff"_s);
        bad("public key not hex", "UpdatePublicKey=2880e720e9dc9f70406af9f7979eb19bc3f595dbf8ab7f2751077736ebb6d63z",
            u"UpdatePublicKey"_s, u"2880e720e9dc9f70406af9f7979eb19bc3f595dbf8ab7f2751077736ebb6d63z"_s);
    }

    void valuesAreChecked()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, problemKey);
        QFETCH(QString, problemValue);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"installation.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line + '\n');
        file.close();

        const InstallationSettings s = InstallationSettings::load(path);
        // The file holds a single line, so an empty list also shows that the defaults of the
        // absent keys are not reported. value(0) gives an empty entry when the list is empty,
        // where [0] would be out of range.
        if (problemKey.isEmpty()) {
            QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.value(0).key));
            return;
        }
        // QCOMPARE leaves the test when it fails, so the size has to be checked before the entry
        // is indexed. Exactly one entry means that no other key was blamed.
        QCOMPARE(s.problems.size(), 1);
        QCOMPARE(s.problems[0].key, problemKey);
        QCOMPARE(s.problems[0].value, problemValue);
        QVERIFY(s.problem(problemKey));
        // The message names the key and the value, and says what to do.
        const QString notice = InstallationSettings::notice(s.problems[0]);
        // The Korean text says that the value of this key in installation.ini is wrong and then
        // quotes the value. Rewording the notice means changing this line too.
        QVERIFY2(notice.contains(u"installation.ini의 "_s + problemKey + u" 값이 잘못되었습니다: \""_s + problemValue
                                 + u'"'),
                 qPrintable(notice));
        // The phrase means "after correcting or deleting it".
        QVERIFY2(notice.contains(u"고치거나 지운 뒤"_s), qPrintable(notice));
    }

    void everyUnusableValueIsReportedOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"installation.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("WebHost==x\nUpdateHost=htp://u\nMessagingServer=ok.example.test\n");
        file.close();
        const InstallationSettings s = InstallationSettings::load(path);
        QCOMPARE(s.problems.size(), 2);
        // The order of the entries is part of the expectation: WebHost comes before UpdateHost.
        QCOMPARE(s.problems[0].key, u"WebHost"_s);
        QCOMPARE(s.problems[1].key, u"UpdateHost"_s);
        // problem gives something false for a usable key, even while other keys have entries.
        QVERIFY(!s.problem(u"MessagingServer"_s));
        // Kept as written: the feature that needs it refuses rather than use a default.
        QCOMPARE(s.webHost, u"=x"_s);
    }

    void keyOutsideAsciiKeepsItsBytes()
    {
        // Not narrowed to "?", which would pass for a usable key.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"installation.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PasswordKey=\xed\x82\xa4\n"); // 키
        file.close();
        // The character is three bytes in the file and must be the same three bytes in the key.
        QCOMPARE(InstallationSettings::load(path).passwordKey, QByteArray("\xed\x82\xa4"));
    }
};

QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "tst_installationsettings.moc"
