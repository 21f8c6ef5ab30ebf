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
        file.close();

        const InstallationSettings s = InstallationSettings::load(path);
        QCOMPARE(s.messagingServer, u"msg.example.test"_s);
        QCOMPARE(s.messagingPort, 8100);
        QCOMPARE(s.webHost, u"https://www.example.test"_s);
        QCOMPARE(s.updateHost, u"http://127.0.0.1:8080"_s);
        QCOMPARE(s.useridKey, QByteArray("abc"));
        QCOMPARE(s.passwordKey, QByteArray("lbjxhwqvecunpgz"));
        QCOMPARE(s.updatePublicKey, QByteArray("00ff"));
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
        QCOMPARE(InstallationSettings::load(path).passwordKey, QByteArray("\xed\x82\xa4"));
    }
};

QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "tst_installationsettings.moc"
