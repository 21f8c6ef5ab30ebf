#include "common/InstallationSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

QString readString(const QSettings &ini, const char *key, const QString &fallback)
{
    const QVariant value = ini.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    // QSettings splits an unquoted value at commas; give it back whole.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

} // namespace

QByteArray InstallationSettings::builtInUpdatePublicKey()
{
    return QByteArrayLiteral(BRASTOVEL_UPDATE_PUBLIC_KEY);
}

InstallationSettings InstallationSettings::load(const QString &iniPath)
{
    InstallationSettings s;
    const QSettings ini(iniPath, QSettings::IniFormat);
    s.messagingServer = readString(ini, "MessagingServer", s.messagingServer);
    bool portOk = false;
    const int port = readString(ini, "MessagingPort", QString()).toInt(&portOk);
    if (portOk && port > 0 && port < 65536)
        s.messagingPort = port;
    s.webHost = readString(ini, "WebHost", s.webHost);
    s.updateHost = readString(ini, "UpdateHost", s.updateHost);
    // UTF-8 keeps a character outside ASCII visible, so the cipher can refuse the key.
    s.useridKey = readString(ini, "UseridKey", QString::fromLatin1(s.useridKey)).toUtf8();
    s.passwordKey = readString(ini, "PasswordKey", QString::fromLatin1(s.passwordKey)).toUtf8();
    s.updatePublicKey = readString(ini, "UpdatePublicKey", QString::fromLatin1(s.updatePublicKey)).toLatin1();
    return s;
}

InstallationSettings InstallationSettings::loadForProgram()
{
    return load(QDir(QCoreApplication::applicationDirPath()).filePath(u"installation.ini"_s));
}
