#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

const QByteArray useridKey("qpvnrgwhaezcmyx");
const QByteArray passwordKey("lbjxhwqvecunpgz");
const QString webHost = QStringLiteral("http://127.0.0.1:8080");

// One throwaway config folder with the store, a window and a player.
struct Fixture
{
    QTemporaryDir dir;
    SettingsLocation location{dir.filePath(QStringLiteral("Brastovel/Brastovel.ini")),
                              dir.filePath(QStringLiteral("autostart/brastovel.desktop")),
                              QStringLiteral("/opt/brastovel dir/brastovel")};
    SettingsStore store{location, useridKey, passwordKey};
    QWidget window;
    ArrivalSoundPlayer player;

    ClientSettings load()
    {
        ClientSettings fields;
        store.LoadSettings(fields, window, player, webHost, 4242);
        return fields;
    }

    void write(const QString &key, const QString &value)
    {
        QSettings ini(location.iniPath, QSettings::IniFormat);
        ini.setValue(key, value);
    }

    QVariant stored(const QString &key) const
    {
        return QSettings(location.iniPath, QSettings::IniFormat).value(key);
    }
};

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartDefaultsAndFirstExit()
    {
        Fixture f;
        const ClientSettings s = f.load();
        QVERIFY(s.Autorun);
        QVERIFY(!s.AutoLogin);
        QVERIFY(!s.SavePassword);
        QVERIFY(s.Userid.isEmpty());
        QVERIFY(s.Alram);
        QCOMPARE(s.AlramFile, u"Alarm.wav"_qs);
        QVERIFY(s.Alramrepeat);
        QCOMPARE(f.window.pos(), QPoint(400, 200));
        QCOMPARE(f.window.size(), QSize(281, 435));
        QCOMPARE(f.player.url(), QUrl(u"http://127.0.0.1:8080/bell/Alarm.wav"_qs));
        QCOMPARE(f.player.playCount(), 100);
        QVERIFY(!f.player.isPlaying());

        // Published while running.
        QCOMPARE(f.stored(u"PATH"_qs).toString(), f.location.programPath);
        QCOMPARE(f.stored(u"PID"_qs).toString(), u"4242"_qs);
        QCOMPARE(f.stored(u"HWND"_qs).toString(), QString::number(f.window.winId()));

        f.store.SaveSettings(s, f.window);
        QFile entry(f.location.autostartPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("Exec=\"/opt/brastovel dir/brastovel\"\n"));
        QVERIFY(!f.stored(u"HWND"_qs).isValid());
        QVERIFY(!f.stored(u"PID"_qs).isValid());
        QCOMPARE(f.stored(u"PATH"_qs).toString(), f.location.programPath);
        QCOMPARE(f.stored(u"Option/Userid"_qs).toString(), QString());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(f.location.iniPath) & others, QFile::Permissions());
    }

    void storedValuesAreRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("alram");

        QTest::newRow("top not a number") << u"Option/Top"_qs << u"abc"_qs << QPoint(400, 200) << true;
        QTest::newRow("top empty") << u"Option/Top"_qs << QString() << QPoint(400, 200) << true;
        QTest::newRow("top stored") << u"Option/Top"_qs << u"10"_qs << QPoint(400, 10) << true;
        QTest::newRow("alram 5 is true") << u"Option/Alram"_qs << u"5"_qs << QPoint(400, 200) << true;
        QTest::newRow("alram 0 is false") << u"Option/Alram"_qs << u"0"_qs << QPoint(400, 200) << false;
        QTest::newRow("alram junk is default") << u"Option/Alram"_qs << u"yes"_qs << QPoint(400, 200) << true;
    }

    void storedValuesAreRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QPoint, position);
        QFETCH(bool, alram);
        Fixture f;
        f.write(key, value);
        const ClientSettings s = f.load();
        QCOMPARE(f.window.pos(), position);
        QCOMPARE(s.Alram, alram);
    }

    void credentialsRoundTrip()
    {
        Fixture f;
        ClientSettings s = f.load();
        s.Userid = QByteArray("\xc8\xab\xb1\xe6\xb5\xbf\x8c\x63"); // 홍길동똠
        s.Password = "pa ss,word";
        s.SavePassword = true;
        s.AutoLogin = true;
        s.Alramrepeat = false;
        s.AlramFile = u"벨 1.wav"_qs;
        f.store.SaveSettings(s, f.window);

        // Stored enciphered, never in the clear.
        QVERIFY(!QSettings(f.location.iniPath, QSettings::IniFormat).value(u"Option/Password"_qs).toString().contains(u"pa ss"_qs));

        const ClientSettings loaded = f.load();
        QCOMPARE(loaded.Userid, s.Userid);
        QCOMPARE(loaded.Password, s.Password);
        QVERIFY(loaded.AutoLogin);
        QVERIFY(loaded.SavePassword);
        QCOMPARE(loaded.AlramFile, s.AlramFile);
        QCOMPARE(f.player.playCount(), 1);
        QCOMPARE(f.player.url().path(), u"/bell/벨 1.wav"_qs);
    }

    void passwordNotSavedTurnsOffAutoLogin()
    {
        Fixture f;
        ClientSettings s = f.load();
        s.Userid = "user01";
        s.Password = "secret";
        s.AutoLogin = true;
        s.SavePassword = false;
        f.store.SaveSettings(s, f.window);
        QCOMPARE(f.stored(u"Option/Password"_qs).toString(), QString());
        QCOMPARE(f.stored(u"Option/AutoLogin"_qs).toString(), u"1"_qs);

        const ClientSettings loaded = f.load();
        QCOMPARE(loaded.Userid, QByteArray("user01"));
        QVERIFY(loaded.Password.isEmpty());
        QVERIFY(!loaded.AutoLogin);
        QVERIFY(!loaded.SavePassword);
    }

    void autorunOffRemovesEntry()
    {
        Fixture f;
        ClientSettings s = f.load();
        f.store.SaveSettings(s, f.window);
        QVERIFY(QFile::exists(f.location.autostartPath));
        s.Autorun = false;
        f.store.SaveSettings(s, f.window);
        QVERIFY(!QFile::exists(f.location.autostartPath));
        // Already absent: no error.
        f.store.SaveSettings(s, f.window);
        QCOMPARE(f.stored(u"Option/Autorun"_qs).toString(), u"0"_qs);
    }

    void offScreenPositionIsBroughtBack()
    {
        Fixture f;
        f.write(u"Option/Left"_qs, u"-5000"_qs);
        f.write(u"Option/Top"_qs, u"-5000"_qs);
        f.load();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(area.intersects(f.window.geometry()));
        QCOMPARE(f.window.size(), QSize(281, 435));
    }

    void unwritableSettingsFileReportsSystemText()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(f.location.iniPath)); // a folder where the file belongs
        ClientSettings s;
        try {
            f.store.SaveSettings(s, f.window);
            QFAIL("no error raised");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), u"Is a directory"_qs);
        }
        QVERIFY(!QFile::exists(f.location.autostartPath));
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
