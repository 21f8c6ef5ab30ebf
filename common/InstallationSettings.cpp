#include "common/InstallationSettings.h"
#include "common/ProgramFiles.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> readString(const QSettings &ini, const char *key)
{
    const QVariant value = ini.value(QLatin1String(key));
    if (!value.isValid())
        return std::nullopt;
    // QSettings splits an unquoted value at commas; give it back whole.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

bool usableHostName(const QString &host)
{
    // A name in Hangul is looked up in its ASCII form.
    const QString ascii = QString::fromLatin1(QUrl::toAce(host));
    static const QRegularExpression name(
        u"^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"_s);
    static const QRegularExpression ipv6(u"^[0-9A-Fa-f:.]{2,45}$"_s);
    return name.match(ascii).hasMatch() || (host.contains(u':') && ipv6.match(host).hasMatch());
}

// A web or update host: the base address that page and file paths are appended to.
bool usableBaseAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty()
           && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

bool usablePort(const QString &text, qint32 *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value >= 65536)
        return false;
    *port = value;
    return true;
}

bool usablePublicKey(const QByteArray &hex)
{
    static const QRegularExpression digits(u"^[0-9A-Fa-f]{64}$"_s);
    return digits.match(QString::fromLatin1(hex)).hasMatch();
}

} // namespace

std::optional<InstallationProblem> InstallationSettings::problem(const QString &key) const
{
    for (const InstallationProblem &p : problems) {
        if (p.key == key)
            return p;
    }
    return std::nullopt;
}

QString InstallationSettings::notice(const InstallationProblem &problem)
{
    QString consequence;
    if (problem.key == u"WebHost"_s)
        consequence = u"도움말, 충전, 이모티콘, 알림음 같은 웹 페이지를 열 수 없습니다."_s;
    else if (problem.key == u"UpdateHost"_s)
        consequence = u"업데이트를 확인할 수 없습니다."_s;
    else if (problem.key == u"UpdatePublicKey"_s)
        consequence = u"업데이트를 설치할 수 없습니다."_s;
    else
        consequence = u"메시지 서버에 로그인할 수 없습니다."_s;
    // The value comes from a file anyone may have edited: bounded in the box.
    QString value = problem.value;
    if (value.size() > 80)
        value = value.left(80) + u"…"_s;
    return u"installation.ini의 %1 값이 잘못되었습니다: \"%2\"\n%3 installation.ini에서 이 값을 고치거나 지운 뒤 "
           u"Brastovel을 다시 시작하십시오."_s.arg(problem.key, value, consequence);
}

QByteArray InstallationSettings::builtInUpdatePublicKey()
{
    return QByteArrayLiteral(BRASTOVEL_UPDATE_PUBLIC_KEY);
}

InstallationSettings InstallationSettings::load(const QString &iniPath)
{
    InstallationSettings s;
    const QSettings ini(iniPath, QSettings::IniFormat);
    // Only values the file gives are checked: the built-in ones are sound, and
    // the host name's pattern is not compiled at every start.
    const auto check = [&s](const char *key, const std::optional<QString> &value,
                            const std::function<bool(const QString &)> &usable) {
        if (value && !usable(*value))
            s.problems.append({QLatin1String(key), *value});
    };

    const auto server = readString(ini, "MessagingServer");
    s.messagingServer = server.value_or(s.messagingServer);
    check("MessagingServer", server, usableHostName);
    const auto port = readString(ini, "MessagingPort");
    check("MessagingPort", port, [&s](const QString &text) { return usablePort(text, &s.messagingPort); });
    const auto webHost = readString(ini, "WebHost");
    s.webHost = webHost.value_or(s.webHost);
    check("WebHost", webHost, usableBaseAddress);
    const auto updateHost = readString(ini, "UpdateHost");
    s.updateHost = updateHost.value_or(s.updateHost);
    check("UpdateHost", updateHost, usableBaseAddress);
    // UTF-8 keeps a character outside ASCII visible, so the cipher can refuse the key.
    s.useridKey = readString(ini, "UseridKey").value_or(QString::fromLatin1(s.useridKey)).toUtf8();
    s.passwordKey = readString(ini, "PasswordKey").value_or(QString::fromLatin1(s.passwordKey)).toUtf8();
    const auto publicKey = readString(ini, "UpdatePublicKey");
    s.updatePublicKey = publicKey.value_or(QString::fromLatin1(s.updatePublicKey)).toLatin1();
    check("UpdatePublicKey", publicKey, [&s](const QString &) { return usablePublicKey(s.updatePublicKey); });
    return s;
}

InstallationSettings InstallationSettings::loadForProgram()
{
    return load(
        ProgramFiles::installationIni(QCoreApplication::applicationDirPath(), ProgramFiles::systemInstallationIni()));
}
