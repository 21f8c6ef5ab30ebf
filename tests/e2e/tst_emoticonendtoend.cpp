// An emoticon chosen on the stand-in's page lands in the conversation window
// that opened the page: junho in this process, minji as the built client
// program with its web module, driven through the X server with xdotool.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);
const QString webModule = QStringLiteral(BRASTOVEL_WEB_MODULE);

// The program's visible windows with a caption matching the pattern, once
// there are any. Searched only until found: a later search can come back
// empty for a window that is there, which QTRY's re-checks would take as a
// failure.
QStringList visibleWindows(const QProcess &program, const QString &caption)
{
    QStringList windows;
    const bool found = QTest::qWaitFor(
        [&] {
            windows = DemoAccount::xdotool({u"search"_s, u"--all"_s, u"--pid"_s, QString::number(program.processId()),
                                            u"--onlyvisible"_s, u"--name"_s, caption});
            return !windows.isEmpty();
        },
        30000);
    Q_UNUSED(found); // the caller checks the list
    return windows;
}

void focusWindow(const QString &window)
{
    DemoAccount::xdotool({u"windowmap"_s, u"--sync"_s, window});
    DemoAccount::xdotool({u"windowfocus"_s, u"--sync"_s, window});
    QTest::qWait(500); // the client sees the focus arrive
}

// The texts of the choices on the emoticon page, read from the page as the
// stand-in serves it.
QStringList emoticonChoices(quint16 httpPort)
{
    const QString page = httpGet(httpPort, u"/messenger/zimo_msg.asp?uid=minji&port=1101"_s).text();
    QStringList texts;
    static const QRegularExpression links(u"href=\"(brastovel:text\\?[^\"]*)\""_s);
    for (const QRegularExpressionMatch &link : links.globalMatch(page)) {
        const QUrl url(link.captured(1).replace(u"&amp;"_s, u"&"_s));
        texts.append(QUrlQuery(url).queryItemValue(u"text"_s, QUrl::FullyDecoded));
    }
    return texts;
}

} // namespace

class TestEmoticonEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emoticonReachesTheConversation();
};

void TestEmoticonEndToEnd::emoticonReachesTheConversation()
{
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QFAIL("xdotool is needed to drive the client program (scripts/packages.txt)");
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));

    // junho, in this process, writes to minji so her window with him opens
    // when her client signs in.
    Dialogs::Script::answer(QMessageBox::Ok); // a refusal or shut-out would fail below
    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(server.httpPort());
    installation.updateHost = installation.webHost;
    TMainForm junho({u"/noau"_s}, installation);
    junho.connection()->Host = u"127.0.0.1"_s;
    junho.connection()->Port = server.messagingPort();
    junho.connection()->Userid = "junho";
    junho.connection()->Password = "junho123";
    QVERIFY(junho.connection()->Connect());
    QTRY_COMPARE_WITH_TIMEOUT(junho.connection()->CashCount, 20, 30000);
    named<ContactTree>(junho, "TVuserlist")
        ->setCurrentItem(named<ContactTree>(junho, "TVuserlist")->FindContactByPort("1101")); // 민지
    named<QAction>(junho, "actSendText")->trigger();
    TSessionForm *toMinji = junho.FindSession("1101");
    QVERIFY(toMinji);
    toMinji->SendText->setPlainText(u"이모티콘 하나 보내줘"_s);
    toMinji->SendBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(junho.connection()->CashCount, 19, 10000);

    // minji's client program, with the web module beside it, signs in by itself.
    QTemporaryDir installationDir;
    const QString program = installationDir.filePath(u"brastovel"_s);
    QVERIFY(QFile::copy(clientProgram, program));
    QVERIFY(QFile::copy(webModule, installationDir.filePath(QFileInfo(webModule).fileName())));
    QVERIFY(DemoAccount::writeInstallationIni(installationDir.path(), server.messagingPort(), server.httpPort()));
    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    DemoAccount::seedMinji(configHome.path(), clientProgram);
    QProcess minji;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
    if (geteuid() == 0) // the web engine refuses its sandbox to root, as CI runs
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    minji.setProcessEnvironment(environment);
    minji.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    minji.start(program, {u"/noau"_s});
    QVERIFY2(minji.waitForStarted(10000), qPrintable(minji.errorString()));

    const QStringList conversations = visibleWindows(minji, u"^문자 대화창$"_s);
    QCOMPARE(conversations.size(), 1);
    const QString conversation = conversations.first();

    // The window opens with the input box focused; the emoticon button is the
    // widget before it, pressed from the keyboard.
    focusWindow(conversation);
    DemoAccount::xdotool({u"key"_s, u"shift+Tab"_s});
    DemoAccount::xdotool({u"key"_s, u"space"_s});
    const QStringList emoticonWindows = visibleWindows(minji, u"^이모티콘 - Brastovel$"_s);
    QCOMPARE(emoticonWindows.size(), 1);

    // A choice on the page, followed from the keyboard, and sent with the
    // button's mnemonic. Which one Tab reaches depends on how far the page had
    // loaded, unseen from here; the attempt is repeated until junho receives
    // a message, which must be one of the page's choices.
    const QStringList choices = emoticonChoices(server.httpPort());
    QVERIFY(!choices.isEmpty());
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A click in the page's top margin starts the Tab order at the page's
        // top whatever an earlier attempt left focused.
        focusWindow(emoticonWindows.first());
        DemoAccount::xdotool({u"mousemove"_s, u"--sync"_s, u"--window"_s, emoticonWindows.first(), u"4"_s, u"4"_s});
        DemoAccount::xdotool({u"click"_s, u"1"_s});
        DemoAccount::xdotool({u"key"_s, u"Tab"_s});
        DemoAccount::xdotool({u"key"_s, u"Return"_s});
        focusWindow(conversation);
        DemoAccount::xdotool({u"key"_s, u"alt+s"_s});
        if (QTest::qWaitFor([toMinji] { return toMinji->transcript().size() >= 2; }, 5000))
            break;
    }
    QCOMPARE(toMinji->transcript().size(), 2);
    QCOMPARE(toMinji->transcript().at(1).name, u"민지 :"_s);
    const QStringList received = toMinji->transcript().at(1).lines;
    QCOMPARE(received.size(), 1);
    QVERIFY2(choices.contains(received.first()), qPrintable(received.first()));

    minji.kill();
    QVERIFY(minji.waitForFinished(10000));
    QCOMPARE(Dialogs::Script::shown().size(), 0);
}

int main(int argc, char **argv)
{
    // Private settings and runtime folders for the windows made in this process.
    return clientTestMain<TestEmoticonEndToEnd>(argc, argv);
}
#include "tst_emoticonendtoend.moc"
