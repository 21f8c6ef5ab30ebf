#include "client/shell/SettingsStore.h"

#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/CredentialCipher.h"
#include "client/web/WebAddresses.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString option = QStringLiteral("Option/");

[[noreturn]] void failWithSystemError(int error)
{
    throw std::runtime_error(std::strerror(error));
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
    return value ? QStringLiteral("1") : QStringLiteral("0");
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

// A position that lies on no screen of today's layout is brought back onto
// the primary screen.
void applyGeometry(QWidget &window, int top, int left, int width, int height)
{
    QRect wanted(left, top, width, height);
    bool visible = false;
    for (const QScreen *screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().intersects(wanted);
    if (!visible && QGuiApplication::primaryScreen()) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        wanted.moveTopLeft(area.topLeft());
    }
    window.move(wanted.left(), wanted.top());
    window.resize(wanted.width(), wanted.height());
}

// Quotes a path for the Exec key of a desktop entry.
QString execQuoted(const QString &path)
{
    QString escaped;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}

} // namespace

SettingsLocation SettingsLocation::forCurrentUser()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {config + QStringLiteral("/Brastovel/Brastovel.ini"),
            config + QStringLiteral("/autostart/brastovel.desktop"),
            QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath()};
}

SettingsStore::SettingsStore(SettingsLocation location, QByteArray useridKey, QByteArray passwordKey)
    : location(std::move(location))
    , useridKey(std::move(useridKey))
    , passwordKey(std::move(passwordKey))
{
}

std::unique_ptr<QSettings> SettingsStore::openProductKey()
{
    // Create the file owner-only before QSettings writes it: it holds the
    // enciphered credentials.
    if (!QDir().mkpath(QFileInfo(location.iniPath).absolutePath()))
        failWithSystemError(errno ? errno : EACCES);
    const QByteArray path = QFile::encodeName(location.iniPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        failWithSystemError(errno);
    ::close(fd);
    auto ini = std::make_unique<QSettings>(location.iniPath, QSettings::IniFormat);
    if (ini->status() == QSettings::AccessError)
        failWithSystemError(EACCES);
    return ini;
}

void SettingsStore::LoadSettings(ClientSettings &fields, QWidget &mainWindow, ArrivalSoundPlayer &player,
                                 const QString &webHost, qint64 pid)
{
    std::unique_ptr<QSettings> ini = openProductKey();

    fields.Autorun = readBool(*ini, option + u"Autorun"_qs, true);
    fields.AutoLogin = readBool(*ini, option + u"AutoLogin"_qs, false);
    fields.SavePassword = readBool(*ini, option + u"SavePassword"_qs, false);

    fields.Userid = decryptStored(useridKey, readText(*ini, option + u"Userid"_qs).value_or(QString()));
    fields.Password = decryptStored(passwordKey, readText(*ini, option + u"Password"_qs).value_or(QString()));
    if (trimmed(fields.Userid).isEmpty() || trimmed(fields.Password).isEmpty()) {
        fields.AutoLogin = false;
        fields.SavePassword = false;
    }

    fields.Alram = readBool(*ini, option + u"Alram"_qs, true);
    fields.AlramFile = readText(*ini, option + u"AlramFile"_qs).value_or(u"Alarm.wav"_qs);
    fields.Alramrepeat = readBool(*ini, option + u"Alramrepeat"_qs, true);

    player.prepare(WebAddresses::bell(webHost, fields.AlramFile), fields.Alramrepeat ? 100 : 1);

    applyGeometry(mainWindow, readInt(*ini, option + u"Top"_qs, 200), readInt(*ini, option + u"Left"_qs, 400),
                  readInt(*ini, option + u"Width"_qs, 281), readInt(*ini, option + u"Height"_qs, 435));

    ini->setValue(u"PATH"_qs, location.programPath);
    ini->setValue(u"HWND"_qs, QString::number(mainWindow.winId()));
    ini->setValue(u"PID"_qs, QString::number(pid));
    ini->sync();
    if (ini->status() == QSettings::AccessError)
        failWithSystemError(EACCES);
}

void SettingsStore::SaveSettings(const ClientSettings &fields, const QWidget &mainWindow)
{
    std::unique_ptr<QSettings> ini = openProductKey();

    ini->setValue(option + u"Autorun"_qs, boolText(fields.Autorun));
    if (fields.Autorun)
        AddRunEntry();
    else
        RemoveRunEntry();

    ini->setValue(option + u"AutoLogin"_qs, boolText(fields.AutoLogin));
    ini->setValue(option + u"SavePassword"_qs, boolText(fields.SavePassword));
    ini->setValue(option + u"Userid"_qs, QString::fromLatin1(EncryptString(useridKey, fields.Userid)));
    ini->setValue(option + u"Password"_qs,
                  fields.SavePassword ? QString::fromLatin1(EncryptString(passwordKey, fields.Password)) : QString());
    ini->setValue(option + u"Alram"_qs, boolText(fields.Alram));
    ini->setValue(option + u"AlramFile"_qs, fields.AlramFile);
    ini->setValue(option + u"Alramrepeat"_qs, boolText(fields.Alramrepeat));
    ini->setValue(option + u"Top"_qs, QString::number(mainWindow.y()));
    ini->setValue(option + u"Left"_qs, QString::number(mainWindow.x()));
    ini->setValue(option + u"Width"_qs, QString::number(mainWindow.width()));
    ini->setValue(option + u"Height"_qs, QString::number(mainWindow.height()));
    ini->remove(u"HWND"_qs);
    ini->remove(u"PID"_qs);
    ini->sync();
    if (ini->status() == QSettings::AccessError)
        failWithSystemError(EACCES);
    QFile::setPermissions(location.iniPath, QFile::ReadOwner | QFile::WriteOwner);
}

void SettingsStore::AddRunEntry()
{
    QDir().mkpath(QFileInfo(location.autostartPath).absolutePath());
    QSaveFile entry(location.autostartPath);
    if (!entry.open(QIODevice::WriteOnly))
        throw std::runtime_error(entry.errorString().toStdString());
    const QString text = u"[Desktop Entry]\nType=Application\nName=Brastovel\nExec="_qs
                         + execQuoted(location.programPath) + u"\nX-GNOME-Autostart-enabled=true\n"_qs;
    entry.write(text.toUtf8());
    if (!entry.commit())
        throw std::runtime_error(entry.errorString().toStdString());
}

void SettingsStore::RemoveRunEntry()
{
    // A missing entry is not an error.
    if (QFile::exists(location.autostartPath) && !QFile::remove(location.autostartPath))
        failWithSystemError(errno ? errno : EACCES);
}
