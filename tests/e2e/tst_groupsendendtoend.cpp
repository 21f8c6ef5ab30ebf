// A reserved group send through the built stand-in program, whose clock the
// test sets: minji's window reserves a text for two minutes ahead; when the
// stand-in's clock reaches that time, junho's signed-in window receives it as
// "H:" and the phone-only contact 수진 finds it in her inbox.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "client/groupsend/GroupSend.h"
#include "client/groupsend/MinuteSpinBox.h"
#include "client/groupsend/TGroupSend.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "client/signin/SignIn.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QDateTime meetingDay(QDate(2030, 5, 1), QTime(10, 0));

bool setClock(const QString &file, const QDateTime &now)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(now.toString(Qt::ISODate).toLatin1()) > 0;
}

// A main window signed in to the stand-in as the given demo user.
std::unique_ptr<TMainForm> signedIn(const DevServerProcess &server, const QByteArray &userid,
                                    const QByteArray &password)
{
    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(server.httpPort());
    installation.updateHost = installation.webHost;
    auto form = std::make_unique<TMainForm>(QStringList{u"/noau"_s}, installation);
    form->show();
    form->settings().Userid = userid;
    form->settings().Password = password;
    form->signIn().autoLogin();
    return form;
}

// Runs fn on the group-send window once it is active, so that its activation
// has proposed its time before fn sets another.
void whenActive(std::function<void(TGroupSend *)> fn)
{
    auto *poll = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn, waited] {
        auto *dialog = qobject_cast<TGroupSend *>(QApplication::activeModalWidget());
        if (!dialog || (!dialog->isActiveWindow() && waited->elapsed() < 3000))
            return;
        poll->deleteLater();
        poll->stop();
        fn(dialog);
    });
    poll->start(10);
}

// The texts kept in a phone's inbox, read from the stand-in's database.
QStringList inboxOf(const DevServerProcess &server, const QString &phone)
{
    QStringList texts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inbox"_s);
        db.setDatabaseName(QDir(server.dataFolder()).filePath(u"devserver.sqlite"_s));
        QSqlQuery query(db);
        if (db.open() && query.prepare(u"SELECT text FROM phone_messages WHERE phone = ? ORDER BY id"_s)) {
            query.addBindValue(phone);
            if (query.exec())
                while (query.next())
                    texts.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(u"inbox"_s);
    return texts;
}

} // namespace

class TestGroupSendEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reservedSendArrivesWhenItsTimeComes();
};

void TestGroupSendEndToEnd::reservedSendArrivesWhenItsTimeComes()
{
    QTemporaryDir clockDir;
    const QString clock = clockDir.filePath(u"clock.txt"_s);
    QVERIFY(setClock(clock, meetingDay));
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start({u"--clock-file"_s, clock}), qPrintable(server.error()));

    auto junho = signedIn(server, "junho", "junho123");
    auto minji = signedIn(server, "minji", "minji123");
    QTRY_COMPARE_WITH_TIMEOUT(named<ClickLabel>(*minji, "spSkinStatusPanel1")->text(),
                              u"현재 충전 건수는 100건 입니다."_s, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(named<ClickLabel>(*junho, "spSkinStatusPanel1")->text(),
                              u"현재 충전 건수는 20건 입니다."_s, 30000);

    // 준호 (junho) and 수진 (a phone only), for 10:02.
    bool sent = false;
    whenActive([&](TGroupSend *dialog) {
        dialog->lbxUserList->clearSelection();
        for (const QString &name : {u"준호"_s, u"수진"_s})
            dialog->lbxUserList->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        dialog->Button1->click();
        dialog->SendDate->setDate(meetingDay.date());
        dialog->SendTime->setCurrentText(u"10"_s);
        dialog->SendMin->setMinute(2);
        dialog->replaceText(u"회의는 3층\n10시 5분"_s);
        Dialogs::Script::answer(QMessageBox::Yes);
        Dialogs::Script::answer(QMessageBox::Ok); // the acknowledgement
        dialog->SendBtn->click();
        sent = true;
    });
    named<QAction>(*minji, "actGroupSend")->trigger();
    QVERIFY(sent);
    QTRY_COMPARE(Dialogs::Script::shown().size(), 2);
    QCOMPARE(Dialogs::Script::shown().last().text, u"예약 전송이 성공적으로 이뤄 졌습니다."_s);
    QTRY_COMPARE(named<ClickLabel>(*minji, "spSkinStatusPanel1")->text(), u"현재 충전 건수는 98건 입니다."_s);

    // A minute before, nothing has gone out.
    QVERIFY(setClock(clock, meetingDay.addSecs(60)));
    QTest::qWait(2500);
    QVERIFY(!junho->connection()->Msg.startsWith("H:"));
    QVERIFY(inboxOf(server, DemoAccount::sujinPhone).isEmpty());

    QVERIFY(setClock(clock, meetingDay.addSecs(120)));
    QTRY_COMPARE_WITH_TIMEOUT(junho->connection()->Msg, "H:1101:" + Cp949::encode(u"회의는 3층<br>10시 5분"), 10000);
    QTRY_COMPARE(inboxOf(server, DemoAccount::sujinPhone).size(), 1);
    QCOMPARE(inboxOf(server, DemoAccount::sujinPhone).at(0), u"회의는 3층\n10시 5분"_s);
    const QString page =
        httpPost(server.httpPort(), u"/messenger/zpreen_msg.asp"_s, "UserID=minji&Password=minji123").text();
    QVERIFY2(page.contains(u"<td>전송 완료 (2030-05-01T10:02:00)</td>"_s), qPrintable(page));
    QCOMPARE(Dialogs::Script::shown().size(), 2);
}

int main(int argc, char **argv)
{
    // Private settings and runtime folders for the windows made in this process.
    return clientTestMain<TestGroupSendEndToEnd>(argc, argv);
}
#include "tst_groupsendendtoend.moc"
