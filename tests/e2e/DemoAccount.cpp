#include "DemoAccount.h"

#include "HttpFetch.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "common/InstallationSettings.h"
#include "tests/support/TestManifest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace DemoAccount {

SettingsStore storeIn(const QString &configHome, const QString &program)
{
    // Takes the default keys. writeInstallationIni() names no keys either, so the store and the
    // client program work from the same ones.
    const InstallationSettings defaults;
    return SettingsStore(
        {configHome + u"/Brastovel/Brastovel.ini"_s, configHome + u"/autostart/brastovel.desktop"_s, program},
        defaults.useridKey, defaults.passwordKey);
}

void seedMinji(const QString &configHome, const QString &program)
{
    ClientSettings settings;
    settings.AutoLogin = true;
    settings.SavePassword = true;
    settings.Userid = "minji";
    settings.Password = "minji123";
    settings.AlramFile = u"Alarm.wav"_s;
    // Never shown; it only carries the geometry to be saved. A QWidget still needs a QApplication,
    // so a test without one cannot call this.
    QWidget window;
    window.setGeometry(400, 200, 281, 435); // the window's first-run place and size
    storeIn(configHome, program).SaveSettings(settings, window);
}

bool answerAsPhone(quint16 httpPort, const QString &phone, const QString &text)
{
    // Encoding keeps the text in one form field: "a&b" is sent as "a%26b". The phone number below
    // goes into the address unchanged, so it should be plain digits.
    const QByteArray form = "userid=minji&text=" + QUrl::toPercentEncoding(text);
    return httpPost(httpPort, u"/phone?number="_s + phone, form).text().contains(u"메신저로 전달되었습니다."_s);
}

bool writeInstallationIni(const QString &folder, quint16 messagingPort, quint16 httpPort)
{
    QFile ini(QDir(folder).filePath(u"installation.ini"_s));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The stand-in signs with the development key, whatever key the build
    // has built in.
    const QByteArray text = QStringLiteral("MessagingServer=127.0.0.1\nMessagingPort=%1\nWebHost=http://127.0.0.1:%2\n"
                                           "UpdateHost=http://127.0.0.1:%2\nUpdatePublicKey=%3\n")
                                .arg(messagingPort)
                                .arg(httpPort)
                                .arg(QString::fromLatin1(TestManifest::devPublicKeyHex()))
                                .toUtf8();
    return ini.write(text) == text.size();
}

QStringList xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    // A start failure, a time-out and a non-zero exit all give an empty list, and so does a
    // successful run that prints nothing.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

std::unique_ptr<TMainForm> signInJunho(quint16 messagingPort, quint16 httpPort)
{
    InstallationSettings installation;
    installation.messagingPort = messagingPort;
    installation.webHost = QStringLiteral("http://127.0.0.1:%1").arg(httpPort);
    installation.updateHost = installation.webHost;
    auto junho = std::make_unique<TMainForm>(QStringList{QStringLiteral("/noau")}, installation);
    TBRV &connection = *junho->connection();
    connection.Host = QStringLiteral("127.0.0.1");
    connection.Port = messagingPort;
    connection.Userid = "junho";
    connection.Password = "junho123";
    // Signed in once the recharge count, the last step, has come.
    if (!connection.Connect()
        || !QTest::qWaitFor([&] { return connection.CashCount == 20 && connection.State == LoggedIn; }, 30000)) {
        qWarning("junho did not sign in to the stand-in");
        return nullptr;
    }
    return junho;
}

} // namespace DemoAccount
