/*
 * Runs the settings store against real ini and autostart files in a temporary folder. A test
 * builds a Fixture, prepares the ini with write() or an earlier SaveSettings, lets the store load
 * or save, and then compares the fields, the window's geometry, the player, or the raw values that
 * stored() reads past the store. Slots ending in _data supply the rows for the slot of the same
 * name. Failures are checked through the store's notices, since a write that fails is reported
 * there and not thrown.
 */
#include "client/shell/SettingsStore.h"
#include "client/sound/ArrivalSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Both keys are 15 ASCII bytes, the longest that the notices further down allow; one byte more
// makes a key unusable.
const QByteArray useridKey("qpvnrgwhaezcmyx");
const QByteArray passwordKey("lbjxhwqvecunpgz");
const QString webHost = u"http://127.0.0.1:8080"_s;

// Stand-ins, in an expected geometry, for the primary screen's edge and size.
constexpr int screenEdge = std::numeric_limits<int>::min();
// The extremes of int can stand for the screen because no row expects them as a literal position
// or size. The test replaces them with the real values just before comparing.
constexpr int screenSize = std::numeric_limits<int>::max();

// One throwaway config folder with the store, a window and a player.
struct Fixture
{
    // The default program path holds a blank, so the autostart entry has to quote it even in tests
    // that are not about escaping.
    explicit Fixture(const QString &programPath = u"/opt/brastovel dir/brastovel"_s)
        : location{dir.filePath(u"Brastovel/Brastovel.ini"_s), dir.filePath(u"autostart/brastovel.desktop"_s),
                   programPath}
    {
    }

    // The order of these members matters. They are built from top to bottom, so dir exists when
    // location takes its paths from it, and location exists when store receives it. They are
    // destroyed in reverse, so the folder is removed last.
    QTemporaryDir dir;
    SettingsLocation location;
    SettingsStore store{location, useridKey, passwordKey};
    QWidget window;
    ArrivalSoundPlayer player;

    // Starts from fresh ClientSettings, so nothing from an earlier load can pass for a stored
    // value. A load does more than read: it also places the window, sets up the player and writes
    // PATH, PID and HWND to the ini, with 4242 as the PID.
    ClientSettings load()
    {
        ClientSettings fields;
        store.LoadSettings(fields, window, player, webHost, 4242);
        return fields;
    }

    // The local QSettings writes its change out when it is destroyed on return, so a following
    // load() finds the value in the file.
    void write(const QString &key, const QString &value)
    {
        QSettings ini(location.iniPath, QSettings::IniFormat);
        ini.setValue(key, value);
    }

    // A missing key gives an invalid QVariant, while a key stored empty gives a valid one. Tests
    // that need a key to be gone therefore check isValid(), because toString() is empty in both
    // cases.
    QVariant stored(const QString &key) const { return QSettings(location.iniPath, QSettings::IniFormat).value(key); }
};

} // namespace

// Qt Test calls the private slots in turn. A slot with rows runs once per row and builds its own
// Fixture, so no row sees the files of another.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one whole run with no file to begin with: load the defaults, look at what is
    // published while running, save, and check what stays behind.
    void firstStartDefaultsAndFirstExit()
    {
        Fixture f;
        const ClientSettings s = f.load();
        QVERIFY(!s.Autorun);
        QVERIFY(!s.AutoLogin);
        QVERIFY(!s.SavePassword);
        QVERIFY(s.Userid.isEmpty());
        QVERIFY(s.Alram);
        QCOMPARE(s.AlramFile, u"Alarm.wav"_s);
        QVERIFY(s.Alramrepeat);
        QCOMPARE(f.window.pos(), QPoint(400, 200));
        QCOMPARE(f.window.size(), QSize(281, 435));
        QCOMPARE(f.player.url(), QUrl(u"http://127.0.0.1:8080/bell/Alarm.wav"_s));
        QCOMPARE(f.player.playCount(), 100);
        QVERIFY(!f.player.isPlaying());

        // Published while running.
        QCOMPARE(f.stored(u"PATH"_s).toString(), f.location.programPath);
        QCOMPARE(f.stored(u"PID"_s).toString(), u"4242"_s);
        QCOMPARE(f.stored(u"HWND"_s).toString(), QString::number(f.window.winId()));

        f.store.SaveSettings(s, f.window);
        // Nobody asked to start at login.
        QVERIFY(!QFile::exists(f.location.autostartPath));
        // The choice is written as 0, not left out, so a later load reads a stored value and does
        // not fall back to a default.
        QCOMPARE(f.stored(u"Option/Autorun"_s).toString(), u"0"_s);
        // HWND and PID describe a running client and are removed by the save. PATH stays, as the
        // next check shows.
        QVERIFY(!f.stored(u"HWND"_s).isValid());
        QVERIFY(!f.stored(u"PID"_s).isValid());
        QCOMPARE(f.stored(u"PATH"_s).toString(), f.location.programPath);
        QCOMPARE(f.stored(u"Option/Userid"_s).toString(), QString());
        // The owner's rights are left out of the mask, because permissions() returns them too and
        // the comparison below expects no bit to remain.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(f.location.iniPath) & others, QFile::Permissions());
    }

    // Loading counts as a write here because it publishes PATH, PID and HWND. That is why load()
    // stands in the list beside the two saves.
    void aFileOthersCouldReadIsNarrowed()
    {
        // A file from a run that left it readable by others loses those
        // rights with the first write, whichever it is; the owner keeps its own.
        const std::function<void(Fixture &)> writes[] = {
            [](Fixture &f) { f.load(); },
            [](Fixture &f) { f.store.SaveSettings(ClientSettings(), f.window); },
            [](Fixture &f) { f.store.SaveConversationPosition(f.window); },
        };
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        // A new Fixture for each write is needed: after the first one the file would already be
        // narrow, and the others would prove nothing.
        for (const auto &write : writes) {
            Fixture f;
            // A key the store has no field for. Finding it afterwards shows that narrowing the
            // rights did not cost the file its contents.
            f.write(u"Other/Kept"_s, u"1"_s);
            QVERIFY(QFile::setPermissions(f.location.iniPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                  | QFile::ReadOther | QFile::WriteOther));
            write(f);
            QCOMPARE(QFile::permissions(f.location.iniPath) & others, QFile::Permissions());
            // Owner write access has to survive, or the next save could not change the file.
            QVERIFY(QFile::permissions(f.location.iniPath) & QFile::WriteOwner);
            QCOMPARE(f.stored(u"Other/Kept"_s).toString(), u"1"_s);
        }
    }

    // A row sets one key, so the column for the other setting holds its default. With Top stored
    // as 10 the window goes to (400, 10): the left edge keeps its default of 400.
    void storedValuesAreRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("alram");

        QTest::newRow("top not a number") << u"Option/Top"_s << u"abc"_s << QPoint(400, 200) << true;
        QTest::newRow("top empty") << u"Option/Top"_s << QString() << QPoint(400, 200) << true;
        QTest::newRow("top stored") << u"Option/Top"_s << u"10"_s << QPoint(400, 10) << true;
        // A number other than 0 counts as true, so 5 does. Text that is no number is ignored and
        // gives the default, which is also true.
        QTest::newRow("alram 5 is true") << u"Option/Alram"_s << u"5"_s << QPoint(400, 200) << true;
        QTest::newRow("alram 0 is false") << u"Option/Alram"_s << u"0"_s << QPoint(400, 200) << false;
        QTest::newRow("alram junk is default") << u"Option/Alram"_s << u"yes"_s << QPoint(400, 200) << true;
    }

    void storedValuesAreRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QPoint, position);
        QFETCH(bool, alram);
        Fixture f;
        // Written before the load, so the store meets the value as if it had been edited by hand
        // between two runs.
        f.write(key, value);
        const ClientSettings s = f.load();
        QCOMPARE(f.window.pos(), position);
        QCOMPARE(s.Alram, alram);
    }

    void historySettingsRoundTrip()
    {
        Fixture f;
        ClientSettings s = f.load();
        QVERIFY(!s.keepHistory); // off until asked for
        QCOMPARE(s.historyMonths, 12);
        // Both values differ from the defaults checked above (off and 12 months), so the second
        // load can only get them from the file.
        s.keepHistory = true;
        s.historyMonths = 3;
        f.store.SaveSettings(s, f.window);
        QCOMPARE(f.stored(u"History/Keep"_s).toString(), u"1"_s);
        QCOMPARE(f.stored(u"History/Months"_s).toString(), u"3"_s);
        const ClientSettings loaded = f.load();
        QVERIFY(loaded.keepHistory);
        QCOMPARE(loaded.historyMonths, 3);

        // A period outside what the dialog offers is brought within it.
        for (const auto &[stored, months] :
             {std::pair(u"0"_s, 1), std::pair(u"-5"_s, 1), std::pair(u"9999"_s, 120), std::pair(u"x"_s, 12)}) {
            // Numbers are brought into the range 1 to 120: 0 and -5 become 1, and 9999 becomes
            // 120. Text such as x has no nearest value and gives the default of 12.
            f.write(u"History/Months"_s, stored);
            QCOMPARE(f.load().historyMonths, months);
        }
    }

    void credentialsRoundTrip()
    {
        Fixture f;
        ClientSettings s = f.load();
        s.Userid = QByteArray("\xc8\xab\xb1\xe6\xb5\xbf\x8c\x63"); // 홍길동똠
        // The blank and the comma have to come back unchanged, as do the non-ASCII bytes of the id
        // above.
        s.Password = "pa ss,word";
        s.SavePassword = true;
        s.AutoLogin = true;
        s.Alramrepeat = false;
        s.AlramFile = u"벨 1.wav"_s;
        f.store.SaveSettings(s, f.window);

        // Stored enciphered, never in the clear.
        QVERIFY(!QSettings(f.location.iniPath, QSettings::IniFormat)
                     .value(u"Option/Password"_s)
                     .toString()
                     .contains(u"pa ss"_s));

        const ClientSettings loaded = f.load();
        QCOMPARE(loaded.Userid, s.Userid);
        QCOMPARE(loaded.Password, s.Password);
        QVERIFY(loaded.AutoLogin);
        QVERIFY(loaded.SavePassword);
        QCOMPARE(loaded.AlramFile, s.AlramFile);
        // With Alramrepeat off the player is set to one play; with it on, as in the first-start
        // test, it is set to 100.
        QCOMPARE(f.player.playCount(), 1);
        // path() returns the decoded form of the URL, so the Hangul and the blank compare as they
        // were typed.
        QCOMPARE(f.player.url().path(), u"/bell/벨 1.wav"_s);
    }

    // The save keeps AutoLogin as 1 although no password is stored. It is the load that switches
    // it off, because signing in without a password cannot work, so the file and the loaded field
    // differ on purpose.
    void passwordNotSavedTurnsOffAutoLogin()
    {
        Fixture f;
        ClientSettings s = f.load();
        s.Userid = "user01";
        s.Password = "secret";
        s.AutoLogin = true;
        s.SavePassword = false;
        f.store.SaveSettings(s, f.window);
        QCOMPARE(f.stored(u"Option/Password"_s).toString(), QString());
        QCOMPARE(f.stored(u"Option/AutoLogin"_s).toString(), u"1"_s);

        const ClientSettings loaded = f.load();
        QCOMPARE(loaded.Userid, QByteArray("user01"));
        QVERIFY(loaded.Password.isEmpty());
        QVERIFY(!loaded.AutoLogin);
        QVERIFY(!loaded.SavePassword);
    }

    // The entry follows the choice saved at exit; a stored choice is read back.
    // It names the program in Korean desktops too and starts it once the
    // desktop's panel (and its tray) is up.
    void autorunEntryFollowsTheChoice()
    {
        Fixture f;
        ClientSettings s = f.load();
        s.Autorun = true;
        f.store.SaveSettings(s, f.window);
        QFile entry(f.location.autostartPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The whole file is compared, so a changed order or an extra line fails as well. The
        // adjacent literals join into one, and the u prefix and the _s suffix apply to the joined
        // text, including the Korean name.
        QCOMPARE(QString::fromUtf8(entry.readAll()), u"[Desktop Entry]\n"
                                                     "Type=Application\n"
                                                     "Name=Brastovel\n"
                                                     "Name[ko]=브라스토벨\n"
                                                     "Exec=\"/opt/brastovel dir/brastovel\"\n"
                                                     "Icon=org.brastovel.Brastovel\n"
                                                     "X-GNOME-Autostart-enabled=true\n"
                                                     "X-GNOME-Autostart-Delay=5\n"
                                                     "X-KDE-autostart-phase=2\n"_s);
        const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate is needed (package desktop-file-utils)");
        QProcess validation;
        // Both output channels are merged so that a warning on either one is caught. The check
        // below wants exit code 0 and no output at all, because a tool can warn and still end with
        // 0.
        validation.setProcessChannelMode(QProcess::MergedChannels);
        validation.start(validate, {f.location.autostartPath});
        QVERIFY(validation.waitForFinished(10000));
        const QByteArray complaints = validation.readAll();
        QVERIFY2(validation.exitCode() == 0 && complaints.isEmpty(), complaints.constData());
        QVERIFY(f.load().Autorun);

        s.Autorun = false;
        f.store.SaveSettings(s, f.window);
        QVERIFY(!QFile::exists(f.location.autostartPath));
        // Already absent: no error.
        f.store.SaveSettings(s, f.window);
        QCOMPARE(f.stored(u"Option/Autorun"_s).toString(), u"0"_s);
    }

    // A size that is not positive falls back to its default. One larger than the screen is cut to
    // the screen, and the window moves to the edge on that axis. A window lying on no screen moves
    // to the edge on both axes.
    void handEditedGeometryStaysOnScreen_data()
    {
        // Written values; an empty one is left at its default (400, 200, 281, 435).
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("expectedLeft");
        QTest::addColumn<int>("expectedTop");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");

        QTest::newRow("on no screen") << u"-5000"_s << u"-5000"_s << QString() << QString() << screenEdge << screenEdge
                                      << 281 << 435;
        // The width is cut to the screen's, and such a window fits only from the left edge. The
        // top keeps its 200 because nothing was wrong with the height.
        QTest::newRow("widest width") << QString() << QString() << u"2147483647"_s << QString() << screenEdge << 200
                                      << screenSize << 435;
        QTest::newRow("highest height") << QString() << QString() << QString() << u"2147483647"_s << 400 << screenEdge
                                        << 281 << screenSize;
        QTest::newRow("negative width") << QString() << QString() << u"-281"_s << QString() << 400 << 200 << 281 << 435;
        QTest::newRow("zero height") << QString() << QString() << QString() << u"0"_s << 400 << 200 << 281 << 435;
        // The left edge of 400 was usable, yet it moves too, because the window as a whole lay on
        // no screen.
        QTest::newRow("highest top") << QString() << u"2147483647"_s << QString() << QString() << screenEdge
                                     << screenEdge << 281 << 435;
        QTest::newRow("lowest left") << u"-2147483648"_s << QString() << QString() << QString() << screenEdge
                                     << screenEdge << 281 << 435;
        // Left plus width is more than an int can hold here, so a plain int sum for the right edge
        // would overflow.
        QTest::newRow("highest left and width") << u"2147483647"_s << QString() << u"2147483647"_s << QString()
                                                << screenEdge << screenEdge << screenSize << 435;
        // These two add up to -1, so a right edge worked out from them looks harmless although
        // both values are extreme.
        QTest::newRow("lowest left, widest width") << u"-2147483648"_s << QString() << u"2147483647"_s << QString()
                                                   << screenEdge << screenEdge << screenSize << 435;
    }

    void handEditedGeometryStaysOnScreen()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(int, expectedLeft);
        QFETCH(int, expectedTop);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        Fixture f;
        const std::pair<QString, QString> written[] = {
            {u"Option/Left"_s, left}, {u"Option/Top"_s, top}, {u"Option/Width"_s, width}, {u"Option/Height"_s, height}};
        // Empty columns are not written at all. The key is then missing and the store uses its
        // default, which the expected columns contain.
        for (const auto &[key, value] : written) {
            if (!value.isEmpty())
                f.write(key, value);
        }
        f.load();

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto edge = [](int value, int screen) { return value == screenEdge ? screen : value; };
        const auto size = [](int value, int screen) { return value == screenSize ? screen : value; };
        QCOMPARE(f.window.pos(), QPoint(edge(expectedLeft, area.left()), edge(expectedTop, area.top())));
        QCOMPARE(f.window.size(), QSize(size(expectedWidth, area.width()), size(expectedHeight, area.height())));
    }

    // Two layers of escaping apply. Inside the quotes of Exec a backslash goes before a quote,
    // backtick, dollar or backslash, and then the desktop file's own string rule doubles each
    // backslash. A percent sign is doubled because Exec uses it for field codes.
    void autostartEntryExecIsEscaped_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("blank") << u"/opt/brastovel dir/brastovel"_s
                               << QByteArray(R"(Exec="/opt/brastovel dir/brastovel")");
        // The dollar first becomes \$ and then \\$, and the quotes go the same way. 100% becomes
        // 100%% with no backslash.
        QTest::newRow("blank, percent, dollar, quote")
            << u"/opt/Bras tovel 100% $HOME \"x\"/brastovel"_s
            << QByteArray(R"(Exec="/opt/Bras tovel 100%% \\$HOME \\"x\\"/brastovel")");
        // The one backslash in the path becomes two for the quoting and four for the file. The
        // backtick gets one backslash, which is then doubled.
        QTest::newRow("backslash, backtick")
            << u"/opt/a\\b`c/brastovel"_s << QByteArray(R"(Exec="/opt/a\\\\b\\`c/brastovel")");
    }

    void autostartEntryExecIsEscaped()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        Fixture f(program);
        ClientSettings s = f.load();
        s.Autorun = true;
        f.store.SaveSettings(s, f.window);
        QFile entry(f.location.autostartPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // Splitting at line ends lets contains() compare whole lines, so text left over after the
        // closing quote would fail too.
        const QList<QByteArray> lines = entry.readAll().split('\n');
        const auto execLines =
            std::count_if(lines.begin(), lines.end(), [](const QByteArray &line) { return line.startsWith("Exec="); });
        QCOMPARE(execLines, 1);
        QVERIFY2(lines.contains(exec), lines.join('\n').constData());
    }

    void unusableKeyKeepsNoCredentialsAndSavesTheRest_data()
    {
        QTest::addColumn<QByteArray>("badUseridKey");
        QTest::addColumn<QByteArray>("badPasswordKey");
        QTest::addColumn<QString>("notice");
        // 16 bytes is one over the limit. The other key is good, yet the notice says that neither
        // the id nor the password is saved.
        QTest::newRow("userid key of 16 bytes")
            << QByteArray("0123456789abcdef") << passwordKey
            << u"installation.ini의 UseridKey 값은 암호화 키로 쓸 수 없습니다. 키는 15바이트 이하의 영문, 숫자, "
               u"기호여야 합니다. 아이디와 암호는 저장되지 않습니다."_s;
        // Three bytes are short enough; this key is refused because they are not ASCII.
        QTest::newRow("password key in hangul")
            << useridKey << QByteArray("\xed\x82\xa4") // 키
            << u"installation.ini의 PasswordKey 값은 암호화 키로 쓸 수 없습니다. 키는 15바이트 이하의 영문, 숫자, "
               u"기호여야 합니다. 아이디와 암호는 저장되지 않습니다."_s;
        QTest::newRow("both")
            << QByteArray(20, 'k') << QByteArray(16, 'k')
            << u"installation.ini의 UseridKey, PasswordKey 값은 암호화 키로 쓸 수 없습니다. 키는 15바이트 이하의 "
               u"영문, 숫자, 기호여야 합니다. 아이디와 암호는 저장되지 않습니다."_s;
    }

    // A first store with good keys leaves full credentials behind. A second store with the row's
    // keys then works on the same files, so the test shows both what it refuses to read and what
    // it wipes.
    void unusableKeyKeepsNoCredentialsAndSavesTheRest()
    {
        QFETCH(QByteArray, badUseridKey);
        QFETCH(QByteArray, badPasswordKey);
        QFETCH(QString, notice);
        Fixture f;
        QCOMPARE(f.store.unusableKeyNotice(), std::nullopt);
        ClientSettings earlier = f.load();
        earlier.Userid = "user01";
        earlier.Password = "secret";
        earlier.SavePassword = true;
        earlier.AutoLogin = true;
        earlier.Autorun = true;
        f.store.SaveSettings(earlier, f.window);

        SettingsStore store(f.location, badUseridKey, badPasswordKey);
        QCOMPARE(store.unusableKeyNotice(), std::optional<QString>(notice));
        ClientSettings s;
        store.LoadSettings(s, f.window, f.player, webHost, 4242);
        // The file still holds the id, the password and both choices set to 1 from the first
        // store. The load gives none of them back, since it cannot use the credentials.
        QVERIFY(s.Userid.isEmpty());
        QVERIFY(s.Password.isEmpty());
        QVERIFY(!s.AutoLogin);
        QVERIFY(!s.SavePassword);
        QCOMPARE(f.stored(u"PID"_s).toString(), u"4242"_s);

        s.Userid = "user02";
        s.Password = "secret2";
        s.SavePassword = true;
        s.AlramFile = u"Other.wav"_s;
        f.window.move(300, 100);
        store.SaveSettings(s, f.window);
        // What an earlier run stored is wiped, not left against today's choice.
        QCOMPARE(f.stored(u"Option/Userid"_s).toString(), QString());
        QCOMPARE(f.stored(u"Option/Password"_s).toString(), QString());
        // The choice to save the password is kept as made, though the password itself is stored
        // empty.
        QCOMPARE(f.stored(u"Option/SavePassword"_s).toString(), u"1"_s);
        QCOMPARE(f.stored(u"Option/AlramFile"_s).toString(), u"Other.wav"_s);
        QCOMPARE(f.stored(u"Option/Left"_s).toString(), u"300"_s);
        QCOMPARE(f.stored(u"Option/Top"_s).toString(), u"100"_s);
        QVERIFY(!f.stored(u"HWND"_s).isValid());
        QVERIFY(!f.stored(u"PID"_s).isValid());
        // Autorun was read back as on by the load above, so this save keeps the entry: the key
        // problem does not touch it.
        QVERIFY(QFile::exists(f.location.autostartPath));
    }

    void unwritableAutostartEntryIsReported()
    {
        Fixture f;
        // A folder of that name makes opening the file fail for root too, where taking rights away
        // would not.
        QVERIFY(QDir().mkpath(f.location.autostartPath)); // a folder where the entry belongs
        ClientSettings s = f.load();
        s.Autorun = true;
        f.store.SaveSettings(s, f.window);
        const std::optional<QString> notice = f.store.writeFailureNotice();
        QVERIFY(notice);
        // The comparison stops at the opening bracket, because the reason that follows comes from
        // the system.
        QVERIFY2(notice->startsWith(u"로그인할 때 자동으로 실행하는 설정을 바꿀 수 없습니다. "_s
                                    + f.location.autostartPath + u" 파일과 그 폴더의 권한을 확인하십시오. ("_s),
                 qPrintable(*notice));
    }

    // A failed write is not thrown at the caller: the steps after it are
    // skipped and the user is told once, in Korean, which file it was.
    void unwritableSettingsFileIsReportedOnce()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(f.location.iniPath)); // a folder where the file belongs
        // Not taken from load(), which writes as well and would have been the first failure in
        // place of SaveSettings.
        ClientSettings s;
        s.Autorun = true;
        f.store.SaveSettings(s, f.window);
        QVERIFY(!QFile::exists(f.location.autostartPath));
        const std::optional<QString> notice = f.store.writeFailureNotice();
        QVERIFY(notice);
        QVERIFY(notice->startsWith(u"설정 파일 "_s + f.location.iniPath + u"에 쓸 수 없습니다."_s));
        // Both calls fail to write again. Since the notice was already handed out above, they must
        // not bring up another one.
        f.store.SaveConversationPosition(f.window);
        f.load();
        QVERIFY(!f.store.writeFailureNotice());
    }

    // Read before anything is opened for writing: a folder the user may not
    // write still gives what it holds. Root is subject to permissions only
    // as another user, so the test takes one on for the load.
    void readOnlyFolderStillLoads()
    {
        Fixture f;
        ClientSettings saved;
        // Alram is true by default, so reading it back as false proves that the file was read.
        saved.Userid = "kept01";
        saved.Alram = false;
        f.store.SaveSettings(saved, f.window);
        const QString folder = QFileInfo(f.location.iniPath).absolutePath();
        // Readable, not writable, for the owner and for the user taken on
        // (who keeps root's group).
        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // A QTemporaryDir is open to its owner alone. The other user has to be able to enter it to
        // reach the settings folder inside.
        QVERIFY(QFile::setPermissions(f.dir.path(), read | enter | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(folder, read | enter));
        QVERIFY(QFile::setPermissions(f.location.iniPath, read));
        // Gives write access back on every way out, including a failed check. It is declared after
        // f and so runs before f removes the folder, which needs those rights.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(f.location.iniPath, QFile::ReadOwner | QFile::WriteOwner);
        });
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::seteuid(65534), 0);
        ClientSettings loaded;
        {
            // Root is taken back as soon as the load is over, before the checks and before the
            // rights are restored. Failing to get it back ends the program, because later tests
            // would run as the wrong user.
            const auto back = qScopeGuard([root] {
                if (root && ::seteuid(0) != 0)
                    qFatal("cannot return to root");
            });
            loaded = f.load();
        }
        QVERIFY(!loaded.Alram);
        QCOMPARE(loaded.Userid, QByteArray("kept01"));
        // The values came through, but the load could not publish its own keys, and that failed
        // write is reported.
        const std::optional<QString> notice = f.store.writeFailureNotice();
        QVERIFY(notice);
        QVERIFY(notice->contains(f.location.iniPath));
    }

    // The conversation windows' place: the defaults, a round trip, and hand
    // edits kept on screen like the main window's.
    void conversationPosition()
    {
        Fixture f;
        QWidget window;
        f.store.LoadConversationPosition(window);
        QCOMPARE(window.geometry(), QRect(410, 210, 280, 400));

        window.setGeometry(20, 30, 300, 350);
        f.store.SaveConversationPosition(window);
        QCOMPARE(f.stored(u"Option/CLeft"_s).toString(), u"20"_s);
        QCOMPARE(f.stored(u"Option/CTop"_s).toString(), u"30"_s);
        QCOMPARE(f.stored(u"Option/CWidth"_s).toString(), u"300"_s);
        QCOMPARE(f.stored(u"Option/CHeight"_s).toString(), u"350"_s);
        QVERIFY(!f.store.writeFailureNotice());

        // A left edge of -1996 and a width of 100000 become the screen's left edge and width. Top
        // and height keep the 30 and 350 saved above.
        f.write(u"Option/CWidth"_s, u"100000"_s);
        f.write(u"Option/CLeft"_s, u"-1996"_s);
        QWidget wide;
        f.store.LoadConversationPosition(wide);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(wide.geometry(), QRect(area.left(), 30, area.width(), 350));
    }

    // A move and a resize: where the window system cannot say where a window
    // is, the position saved earlier stays and the new size is saved.
    void positionKeptWhereThePlatformCannotReportIt_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("positionSaved");
        QTest::newRow("xcb") << u"xcb"_s << true;
        QTest::newRow("wayland") << u"wayland"_s << false;
        QTest::newRow("wayland-egl") << u"wayland-egl"_s << false;
    }

    void positionKeptWhereThePlatformCannotReportIt()
    {
        QFETCH(QString, platform);
        QFETCH(bool, positionSaved);
        Fixture f;
        // Positions from an earlier run, all different from each other and from the new ones, so a
        // swapped or wrongly kept value shows.
        f.write(u"Option/Left"_s, u"123"_s);
        f.write(u"Option/Top"_s, u"45"_s);
        f.write(u"Option/CLeft"_s, u"234"_s);
        f.write(u"Option/CTop"_s, u"56"_s);
        // The platform name is passed in, so the Wayland rows can run on whatever platform the
        // test itself uses.
        SettingsStore store(f.location, useridKey, passwordKey, platform);
        QWidget mainWindow;
        mainWindow.setGeometry(300, 310, 320, 330);
        store.SaveSettings(ClientSettings{}, mainWindow);
        QWidget conversation;
        conversation.setGeometry(400, 410, 420, 430);
        store.SaveConversationPosition(conversation);

        // On xcb the new 300, 310, 400 and 410 replace the old values. On the two Wayland names
        // 123, 45, 234 and 56 stay.
        const QStringList expected = positionSaved ? QStringList{u"300"_s, u"310"_s, u"400"_s, u"410"_s}
                                                   : QStringList{u"123"_s, u"45"_s, u"234"_s, u"56"_s};
        const QStringList stored{f.stored(u"Option/Left"_s).toString(), f.stored(u"Option/Top"_s).toString(),
                                 f.stored(u"Option/CLeft"_s).toString(), f.stored(u"Option/CTop"_s).toString()};
        QCOMPARE(stored, expected);
        const QStringList sizes{f.stored(u"Option/Width"_s).toString(), f.stored(u"Option/Height"_s).toString(),
                                f.stored(u"Option/CWidth"_s).toString(), f.stored(u"Option/CHeight"_s).toString()};
        // The extra brackets keep the commas of the braced list from being read as further macro
        // arguments.
        QCOMPARE(sizes, (QStringList{u"320"_s, u"330"_s, u"420"_s, u"430"_s}));
        QVERIFY(!store.writeFailureNotice());
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
