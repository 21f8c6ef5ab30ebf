// The client against the built stand-in program, on a real X server: the
// built client program signs in by itself, and the main window shows what the
// stand-in's demo data holds for minji.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "client/contacts/ContactTree.h"
#include "client/contacts/TUserAddForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/TMainForm.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/client/contacts/TreeGestures.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace DemoAccount;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);

QStringList captions(const ContactTree &tree)
{
    QStringList result;
    for (ContactNode *node : tree.nodesInOrder())
        result.append((node->parent() ? u"-"_s : QString()) + node->text(0));
    return result;
}

ContactNode *nodeNamed(const ContactTree &tree, const QString &caption)
{
    for (ContactNode *node : tree.nodesInOrder())
        if (node->text(0) == caption)
            return node;
    return nullptr;
}

// The form signed in as minji against the stand-in (automatic sign-in).
bool signedIn(TMainForm &form)
{
    return QTest::qWaitFor([&] { return form.connection()->State == LoggedIn; }, 30000)
           && QTest::qWaitFor([&] { return !named<ClickLabel>(form, "spSkinStatusPanel1")->text().isEmpty(); }, 10000);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtClientSignsInByItself();
    void windowShowsTheDemoAccount();
    void contactChangesLastBeyondSignIn();
};

void TestEndToEnd::builtClientSignsInByItself()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));

    // An installation of its own, pointed at the stand-in.
    QTemporaryDir installation;
    const QString program = installation.filePath(u"brastovel"_s);
    QVERIFY(QFile::copy(clientProgram, program));
    QVERIFY(DemoAccount::writeInstallationIni(installation.path(), server.messagingPort(), server.httpPort()));

    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    seedMinji(configHome.path(), clientProgram);

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(program, {});
    QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));

    // The phone's answer reaches minji only through a signed-in client that
    // has fetched its lists.
    QDeadlineTimer deadline(60000);
    bool delivered = false;
    while (!delivered && client.state() == QProcess::Running && !deadline.hasExpired()) {
        delivered = answerAsPhone(server.httpPort(), sujinPhone, u"도착했어요"_s);
        if (!delivered)
            QTest::qWait(200);
    }
    QVERIFY2(client.state() == QProcess::Running, "the client ended by itself");
    QVERIFY(delivered);

    client.kill();
    QVERIFY(client.waitForFinished(10000));

    // Killed while running: the settings still read back as seeded.
    ClientSettings loaded;
    QWidget window;
    ArrivalSoundPlayer player;
    storeIn(configHome.path(), clientProgram).LoadSettings(loaded, window, player, u"http://127.0.0.1:1"_s, 1);
    QCOMPARE(loaded.Userid, QByteArray("minji"));
    QCOMPARE(loaded.Password, QByteArray("minji123"));
    QVERIFY(loaded.AutoLogin);
    QVERIFY(loaded.SavePassword);
    QCOMPARE(loaded.AlramFile, u"Alarm.wav"_s);
}

void TestEndToEnd::windowShowsTheDemoAccount()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));
    seedMinji(qEnvironmentVariable("XDG_CONFIG_HOME"), clientProgram);

    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(server.httpPort());
    installation.updateHost = installation.webHost;

    // A message box (a refused sign-in, a failed update check) is answered
    // rather than left waiting, and fails the test below.
    Dialogs::Script::answer(QMessageBox::Ok);
    // With the start-up update check, which finds the client's own version.
    TMainForm form({}, installation);
    QVERIFY(!form.quitting());
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(named<ClickLabel>(form, "spSkinStatusPanel1")->text(),
                              u"현재 충전 건수는 100건 입니다."_s, 30000);
    QCOMPARE(form.connection()->State.load(), LoggedIn);
    QCOMPARE(named<ClickLabel>(form, "idState")->text(), u"minji"_s);

    QStringList captions;
    for (ContactNode *node : named<ContactTree>(form, "TVuserlist")->nodesInOrder())
        captions.append((node->parent() ? u"-"_s : QString()) + node->text(0));
    QCOMPARE(captions, (QStringList{u"친구 (2)"_s, u"-준호"_s, u"-수진"_s, u"회사 (1)"_s, u"-김부장"_s, u"가족 (1)"_s,
                                    u"-엄마"_s, u"택배기사"_s}));

    QVERIFY(answerAsPhone(server.httpPort(), sujinPhone, u"문 앞에 두었습니다\n감사합니다"_s));
    QTRY_COMPARE_WITH_TIMEOUT(form.connection()->Msg, "H:1002:" + Cp949::encode(u"문 앞에 두었습니다<br>감사합니다"),
                              10000);
    QCOMPARE(Dialogs::Script::shown().size(), 0);
}

void TestEndToEnd::contactChangesLastBeyondSignIn()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));
    seedMinji(qEnvironmentVariable("XDG_CONFIG_HOME"), clientProgram);
    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(server.httpPort());
    installation.updateHost = installation.webHost;
    Dialogs::Script::clear();

    TMainForm form({u"/noau"_s}, installation);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(signedIn(form));
    ContactTree &tree = *named<ContactTree>(form, "TVuserlist");

    // Add 01012340010: the stand-in asks for a confirmation with a virtual number.
    QTimer::singleShot(0, &form, [] {
        auto *dialog = qobject_cast<TUserAddForm *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->cbPreNum->setCurrentText(u"010"_s);
        dialog->edNumber->setText(u"12340010"_s);
        dialog->edNickName->setText(u"새친구"_s);
        dialog->OkBtn->click();
    });
    named<QAction>(form, "actAddUser")->trigger();
    TUserAddForm *confirmation = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TUserAddForm *>(widget); f && f->isVisible())
                    confirmation = f;
            return confirmation != nullptr;
        },
        10000));
    const QString vtNumber = confirmation->edVtNumber->text();
    QVERIFY(vtNumber.startsWith(u"0507"_s));
    // The phone got the message that carries the virtual number.
    QVERIFY(httpGet(server.httpPort(), u"/phone?number=01012340010"_s).text().contains(vtNumber));
    QVERIFY(QMetaObject::invokeMethod(confirmation->DelayTimer, "timeout"));
    Dialogs::Script::answer(QMessageBox::Ok);
    confirmation->OkBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(nodeNamed(tree, u"새친구"_s), 10000);
    QCOMPARE(Dialogs::Script::shown().last().text, u"새친구(01012340010)님이 등록 되었습니다."_s);

    // A group of its own, the contact dragged into it, the group renamed.
    Dialogs::Script::type(u"동창"_s);
    named<QAction>(form, "actNewGroup")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(nodeNamed(tree, u"동창"_s), 10000);
    ContactNode *contact = nodeNamed(tree, u"새친구"_s);
    TreeGestures::dragWithMouse(tree, TreeGestures::spotOn(tree, contact, TreeGestures::Spot::Text),
                                TreeGestures::spotOn(tree, nodeNamed(tree, u"동창"_s), TreeGestures::Spot::Text));
    QVERIFY(nodeNamed(tree, u"동창 (1)"_s));
    tree.setCurrentItem(nodeNamed(tree, u"동창 (1)"_s));
    Dialogs::Script::type(u"동창회"_s);
    named<QAction>(form, "actRenameGroup")->trigger();
    const QStringList expected{u"친구 (2)"_s, u"-준호"_s, u"-수진"_s,    u"회사 (1)"_s,   u"-김부장"_s,
                               u"가족 (1)"_s, u"-엄마"_s, u"택배기사"_s, u"동창회 (1)"_s, u"-새친구"_s};
    QCOMPARE(captions(tree), expected);

    // Signed out and in again, the tree comes back from the stand-in as it was.
    Dialogs::Script::answer(QMessageBox::Yes);
    named<QAction>(form, "actLogout")->trigger();
    QTRY_COMPARE(form.connection()->State.load(), Disconnected);
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(form.connection()->Connect());
    QVERIFY(signedIn(form));
    // Groups first, then the root contacts, as every sign-in builds the tree.
    QCOMPARE(captions(tree), (QStringList{u"친구 (2)"_s, u"-준호"_s, u"-수진"_s, u"회사 (1)"_s, u"-김부장"_s,
                                          u"가족 (1)"_s, u"-엄마"_s, u"동창회 (1)"_s, u"-새친구"_s, u"택배기사"_s}));
    const ABuddy &added = *nodeNamed(tree, u"새친구"_s)->Data.buddy();
    QCOMPARE(added.Phone, QByteArray("01012340010"));
    QCOMPARE(added.VtNumber, vtNumber.toLatin1());
}

int main(int argc, char **argv)
{
    // Private settings and runtime folders for the windows made in this process.
    return clientTestMain<TestEndToEnd>(argc, argv);
}
#include "tst_endtoend.moc"
