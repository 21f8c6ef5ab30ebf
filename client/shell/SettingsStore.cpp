#include "client/shell/SettingsStore.h"

#include "client/shell/CredentialCipher.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "client/web/WebAddresses.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/ui/ProductIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString option = u"Option/"_s;
// Our own section: the product's settings have no place for it.
const QString history = u"History/"_s;
struct Geometry
{
    const char16_t *top;
    const char16_t *left;
    const char16_t *width;
    const char16_t *height;
    int defaultTop;
    int defaultLeft;
    int defaultWidth;
    int defaultHeight;
};
const Geometry mainWindowGeometry{u"Top", u"Left", u"Width", u"Height", 200, 400, 281, 435};
const Geometry conversationGeometry{u"CTop", u"CLeft", u"CWidth", u"CHeight", 210, 410, 280, 400};

// A write that failed, with the file it was for and, where the general
// notice would not fit, what to tell the user instead.
class WriteError : public std::runtime_error
{
public:
    explicit WriteError(const QString &file, const QString &notice = QString())
        : std::runtime_error("the settings cannot be written")
        , File(file)
        , Notice(notice)
    {
    }

    QString File;
    QString Notice;
};

[[noreturn]] void failAutostart(const QString &path, const QString &reason)
{
    throw WriteError(path, u"로그인할 때 자동으로 실행하는 설정을 바꿀 수 없습니다. %1 파일과 그 폴더의 권한을 "
                           u"확인하십시오. (%2)"_s.arg(QDir::toNativeSeparators(path), reason));
}

// Values are strings; QSettings splits unquoted commas into a list.
std::optional<QString> readText(const QSettings &ini, const QString &key)
{
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

std::int32_t readInt(const QSettings &ini, const QString &key, std::int32_t fallback)
{
    const std::optional<QString> text = readText(ini, key);
    if (!text)
        return fallback;
    try {
        return strToInt(text->toLatin1());
    } catch (const ConversionError &) {
        return fallback;
    }
}

bool readBool(const QSettings &ini, const QString &key, bool fallback)
{
    return readInt(ini, key, fallback ? 1 : 0) != 0;
}

QString boolText(bool value)
{
    return value ? u"1"_s : u"0"_s;
}

// A stored value the cipher cannot take is damaged; it loads as nothing saved.
QByteArray decryptStored(const QByteArray &key, const QString &letters)
{
    try {
        return DecryptString(key, letters.toLatin1());
    } catch (const CipherLimitError &) {
        return {};
    }
}

// Hand-edited values can be anything 32 bits hold, so edges are summed in 64
// bits. A size that is not positive is the default; one larger than the screen
// is cut to it, and the window then starts at the screen's edge. A window that
// would lie on no screen is brought to the primary screen's corner.
void applyGeometry(QWidget &window, const QSettings &ini, const Geometry &names)
{
    int top = readInt(ini, option + QString::fromUtf16(names.top), names.defaultTop);
    int left = readInt(ini, option + QString::fromUtf16(names.left), names.defaultLeft);
    int width = readInt(ini, option + QString::fromUtf16(names.width), names.defaultWidth);
    int height = readInt(ini, option + QString::fromUtf16(names.height), names.defaultHeight);
    if (width < 1)
        width = names.defaultWidth;
    if (height < 1)
        height = names.defaultHeight;
    const auto shows = [&](const QRect &area) {
        return left <= area.right() && qint64(left) + width > area.left() && top <= area.bottom()
               && qint64(top) + height > area.top();
    };
    const QScreen *screen = nullptr;
    for (const QScreen *candidate : QGuiApplication::screens()) {
        if (!screen && shows(candidate->availableGeometry()))
            screen = candidate;
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        left = screen->availableGeometry().left();
        top = screen->availableGeometry().top();
    }
    const QRect area = screen->availableGeometry();
    if (width > area.width()) {
        width = area.width();
        left = area.left();
    }
    if (height > area.height()) {
        height = area.height();
        top = area.top();
    }
    window.move(left, top);
    window.resize(width, height);
}

// Where the window system does not tell a window where it is (Wayland: every
// window is at 0,0 to itself), the position saved earlier stays.
void storeGeometry(QSettings &ini, const QWidget &window, const Geometry &names, bool positionKnown)
{
    if (positionKnown) {
        ini.setValue(option + QString::fromUtf16(names.top), QString::number(window.y()));
        ini.setValue(option + QString::fromUtf16(names.left), QString::number(window.x()));
    }
    ini.setValue(option + QString::fromUtf16(names.width), QString::number(window.width()));
    ini.setValue(option + QString::fromUtf16(names.height), QString::number(window.height()));
}

// [Muted] holds one key per muted contact: its user port, percent-encoded so
// that any code page 949 bytes, "/" and backslash included, come back as they were.
const QString muted = u"Muted"_s;

QSet<QByteArray> readMuted(const QSettings &ini)
{
    QSet<QByteArray> ports;
    const QString prefix = muted + u'/';
    for (const QString &key : ini.allKeys()) {
        if (key.startsWith(prefix) && readBool(ini, key, false))
            ports.insert(QByteArray::fromPercentEncoding(key.mid(prefix.size()).toLatin1()));
    }
    return ports;
}

void storeMuted(QSettings &ini, const QSet<QByteArray> &ports)
{
    ini.remove(muted);
    for (const QByteArray &port : ports) {
        // QSettings has no empty key; the menu offers no mute for such a contact.
        if (!port.isEmpty())
            ini.setValue(muted + u'/' + QString::fromLatin1(port.toPercentEncoding()), boolText(true));
    }
}

// Reads the settings file. QSettings takes a lock file beside it even to
// read, which a read-only folder or a full disk refuses, and then reads
// nothing; the file is then read from a private copy.
void readSettings(const QString &path, const std::function<void(const QSettings &)> &read)
{
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::AccessError || !QFileInfo::exists(path)) {
        read(ini);
        return;
    }
    QFile original(path);
    const QTemporaryDir copy;
    QFile copied(copy.filePath(u"Brastovel.ini"_s));
    if (!original.open(QIODevice::ReadOnly) || !copy.isValid() || !copied.open(QIODevice::WriteOnly)
        || copied.write(original.readAll()) < 0 || !copied.flush()) {
        read(ini); // nothing readable: the defaults
        return;
    }
    copied.close();
    const QSettings fromCopy(copied.fileName(), QSettings::IniFormat);
    read(fromCopy);
}

// QSettings keeps a failed write to itself until sync() says so.
void syncOrFail(QSettings &ini, const QString &file)
{
    ini.sync();
    if (ini.status() == QSettings::AccessError)
        throw WriteError(file);
}

// The Exec value of a desktop entry that runs path: inside the quotes ", `, $
// and \ take a backslash, then the value's own escaping doubles every
// backslash; % would start a field code, so it is doubled.
QString desktopExec(const QString &path)
{
    QString quoted = u"\""_s;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += u"\\\\"_s;
        else if (c == u'%')
            value += u"%%"_s;
        else if (c == u'\n')
            value += u"\\n"_s;
        else if (c == u'\t')
            value += u"\\t"_s;
        else if (c == u'\r')
            value += u"\\r"_s;
        else
            value += c;
    }
    return value;
}

} // namespace

SettingsLocation SettingsLocation::forCurrentUser()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {config + u"/Brastovel/Brastovel.ini"_s, config + u"/autostart/brastovel.desktop"_s,
            QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath()};
}

SettingsStore::SettingsStore(SettingsLocation location, QByteArray useridKey, QByteArray passwordKey,
                             const QString &platformName)
    : m_location(std::move(location))
    , m_useridKey(std::move(useridKey))
    , m_passwordKey(std::move(passwordKey))
    , m_keysUsable(isUsableCipherKey(m_useridKey) && isUsableCipherKey(m_passwordKey))
    , m_positionsKnown(!platformName.startsWith(u"wayland"_s))
{
}

std::optional<QString> SettingsStore::unusableKeyNotice() const
{
    QStringList names;
    if (!isUsableCipherKey(m_useridKey))
        names.append(u"UseridKey"_s);
    if (!isUsableCipherKey(m_passwordKey))
        names.append(u"PasswordKey"_s);
    if (names.isEmpty())
        return std::nullopt;
    return u"installation.ini의 %1 값은 암호화 키로 쓸 수 없습니다. 키는 15바이트 이하의 영문, 숫자, 기호여야 "
           u"합니다. 아이디와 암호는 저장되지 않습니다."_s.arg(names.join(u", "_s));
}

std::unique_ptr<QSettings> SettingsStore::openProductKey()
{
    // The file holds the enciphered credentials: created owner-only before
    // QSettings writes it, and a file left readable by others is narrowed.
    // QSettings keeps these rights when it replaces the file.
    const QString &file = m_location.iniPath;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw WriteError(file);
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw WriteError(file);
    struct stat status;
    const bool ownerOnly = ::fstat(fd, &status) == 0 && ::fchmod(fd, status.st_mode & S_IRWXU) == 0;
    ::close(fd);
    if (!ownerOnly)
        throw WriteError(file);
    auto ini = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (ini->status() == QSettings::AccessError)
        throw WriteError(file);
    return ini;
}

void SettingsStore::writing(const std::function<void()> &write)
{
    try {
        write();
    } catch (const WriteError &error) {
        if (!m_writeFailed) {
            m_failedFile = error.File;
            m_failureNotice = error.Notice;
        }
        m_writeFailed = true;
    }
}

std::optional<QString> SettingsStore::writeFailureNotice()
{
    if (!m_writeFailed || m_writeFailureReported)
        return std::nullopt;
    m_writeFailureReported = true;
    if (!m_failureNotice.isEmpty())
        return m_failureNotice;
    return u"설정 파일 %1에 쓸 수 없습니다. 바뀐 설정과 창 위치가 저장되지 않습니다. 폴더의 쓰기 권한과 남은 "
           u"디스크 공간을 확인하십시오."_s.arg(QDir::toNativeSeparators(m_failedFile));
}

void SettingsStore::LoadSettings(ClientSettings &fields, QWidget &mainWindow, ArrivalSoundPlayer &player,
                                 const QString &webHost, qint64 pid)
{
    // Read before anything is opened for writing: a file that cannot be
    // written still gives what it holds.
    readSettings(m_location.iniPath, [&](const QSettings &ini) {
        // Off until the user asks: a desktop program does not add itself to
        // the session's autostart on its own. A stored value is kept.
        fields.Autorun = readBool(ini, option + u"Autorun"_s, false);
        fields.AutoLogin = readBool(ini, option + u"AutoLogin"_s, false);
        fields.SavePassword = readBool(ini, option + u"SavePassword"_s, false);

        // Under a key the cipher cannot take, nothing saved can be read back.
        fields.Userid.clear();
        fields.Password.clear();
        if (m_keysUsable) {
            fields.Userid = decryptStored(m_useridKey, readText(ini, option + u"Userid"_s).value_or(QString()));
            fields.Password = decryptStored(m_passwordKey, readText(ini, option + u"Password"_s).value_or(QString()));
        }
        if (trimmed(fields.Userid).isEmpty() || trimmed(fields.Password).isEmpty()) {
            fields.AutoLogin = false;
            fields.SavePassword = false;
        }

        fields.Alram = readBool(ini, option + u"Alram"_s, true);
        fields.AlramFile = readText(ini, option + u"AlramFile"_s).value_or(u"Alarm.wav"_s);
        fields.Alramrepeat = readBool(ini, option + u"Alramrepeat"_s, true);

        fields.keepHistory = readBool(ini, history + u"Keep"_s, false);
        fields.historyMonths = std::clamp(readInt(ini, history + u"Months"_s, 12), std::int32_t(minHistoryMonths),
                                          std::int32_t(maxHistoryMonths));

        player.prepare(WebAddresses::bell(webHost, fields.AlramFile), fields.Alramrepeat ? 100 : 1);

        fields.Muted = readMuted(ini);

        applyGeometry(mainWindow, ini, mainWindowGeometry);
    });

    writing([&] {
        std::unique_ptr<QSettings> ini = openProductKey();
        ini->setValue(u"PATH"_s, m_location.programPath);
        ini->setValue(u"HWND"_s, QString::number(mainWindow.winId()));
        ini->setValue(u"PID"_s, QString::number(pid));
        syncOrFail(*ini, m_location.iniPath);
    });
}

void SettingsStore::SaveSettings(const ClientSettings &fields, const QWidget &mainWindow)
{
    writing([&] {
        std::unique_ptr<QSettings> ini = openProductKey();

        storeAutorun(*ini, fields);
        ini->setValue(option + u"AutoLogin"_s, boolText(fields.AutoLogin));
        ini->setValue(option + u"SavePassword"_s, boolText(fields.SavePassword));
        // Under a key the cipher cannot take the credentials are not stored, and
        // what an earlier run stored is wiped rather than kept against today's choice.
        const bool storeUserid = m_keysUsable;
        const bool storePassword = m_keysUsable && fields.SavePassword;
        ini->setValue(option + u"Userid"_s,
                      storeUserid ? QString::fromLatin1(EncryptString(m_useridKey, fields.Userid)) : QString());
        ini->setValue(option + u"Password"_s,
                      storePassword ? QString::fromLatin1(EncryptString(m_passwordKey, fields.Password)) : QString());
        ini->setValue(option + u"Alram"_s, boolText(fields.Alram));
        ini->setValue(option + u"AlramFile"_s, fields.AlramFile);
        ini->setValue(option + u"Alramrepeat"_s, boolText(fields.Alramrepeat));
        storeMuted(*ini, fields.Muted);
        ini->setValue(history + u"Keep"_s, boolText(fields.keepHistory));
        ini->setValue(history + u"Months"_s, QString::number(fields.historyMonths));
        storeGeometry(*ini, mainWindow, mainWindowGeometry, m_positionsKnown);
        ini->remove(u"HWND"_s);
        ini->remove(u"PID"_s);
        syncOrFail(*ini, m_location.iniPath);
    });
}

void SettingsStore::SaveAutorun(const ClientSettings &fields)
{
    writing([&] {
        std::unique_ptr<QSettings> ini = openProductKey();
        storeAutorun(*ini, fields);
        syncOrFail(*ini, m_location.iniPath);
    });
}

void SettingsStore::storeAutorun(QSettings &ini, const ClientSettings &fields)
{
    ini.setValue(option + u"Autorun"_s, boolText(fields.Autorun));
    if (fields.Autorun)
        AddRunEntry();
    else
        RemoveRunEntry();
}

void SettingsStore::SaveMuted(const ClientSettings &fields)
{
    writing([&] {
        std::unique_ptr<QSettings> ini = openProductKey();
        storeMuted(*ini, fields.Muted);
        syncOrFail(*ini, m_location.iniPath);
    });
}

void SettingsStore::LoadConversationPosition(QWidget &window) const
{
    readSettings(m_location.iniPath, [&](const QSettings &ini) { applyGeometry(window, ini, conversationGeometry); });
}

void SettingsStore::SaveConversationPosition(const QWidget &window)
{
    writing([&] {
        std::unique_ptr<QSettings> ini = openProductKey();
        storeGeometry(*ini, window, conversationGeometry, m_positionsKnown);
        syncOrFail(*ini, m_location.iniPath);
    });
}

void SettingsStore::AddRunEntry()
{
    QDir().mkpath(QFileInfo(m_location.autostartPath).absolutePath());
    QSaveFile entry(m_location.autostartPath);
    if (!entry.open(QIODevice::WriteOnly))
        failAutostart(m_location.autostartPath, entry.errorString());
    // Started once the desktop's panel is up (KDE's phase 2, a few seconds
    // into a GNOME session), so a tray that starts at login is there first.
    const QString text = u"[Desktop Entry]\nType=Application\nName=Brastovel\nName[ko]=브라스토벨\nExec="_s
                         + desktopExec(m_location.programPath) + u"\nIcon="_s + productIconName()
                         + u"\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=5\nX-KDE-autostart-phase=2\n"_s;
    entry.write(text.toUtf8());
    if (!entry.commit())
        failAutostart(m_location.autostartPath, entry.errorString());
}

void SettingsStore::RemoveRunEntry()
{
    // A missing entry is not an error.
    QFile entry(m_location.autostartPath);
    if (entry.exists() && !entry.remove())
        failAutostart(m_location.autostartPath, entry.errorString());
}
