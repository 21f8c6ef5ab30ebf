#include "client/signin/SignIn.h"

#include "client/messaging/TBRV.h"
#include "client/signin/TLogin.h"
#include "client/messaging/SocketError.h"
#include "common/Cp949.h"
#include "common/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

SignIn::SignIn(TBRV &connection, ClientSettings &settings, SignInView view, Services services)
    : Connection(connection)
    , settings(settings)
    , view(std::move(view))
    , services(std::move(services))
{
}

void SignIn::actLoginExecute()
{
    TLogin login(services.webHost, services.openPage, view.window);
    // This order matters: each setter runs the dialog's own change rules.
    login.AutoLogin->setChecked(settings.AutoLogin);
    login.Userid->setText(Cp949::decodeLenient(settings.Userid));
    login.savepassword->setChecked(settings.SavePassword);
    if (settings.SavePassword)
        login.Password->setText(Cp949::decodeLenient(settings.Password));

    if (login.exec() != QDialog::Accepted)
        return;
    // The dialog's validator lets through only what code page 949 holds.
    settings.Userid = Cp949::encode(login.Userid->text());
    settings.Password = Cp949::encode(login.Password->text());
    settings.AutoLogin = login.AutoLogin->isChecked();
    settings.SavePassword = login.savepassword->isChecked();
    connectAs(settings.Userid, settings.Password);
}

void SignIn::autoLogin()
{
    connectAs(settings.Userid, settings.Password);
}

void SignIn::connectAs(const QByteArray &userid, const QByteArray &password)
{
    Connection.Host = services.messagingServer;
    Connection.Port = services.messagingPort;
    Connection.Userid = userid;
    Connection.Password = password;
    // A server that cannot be reached leaves the window signed out, silently.
    Connection.Connect();
}

void SignIn::actLogoutExecute()
{
    const QString question = Cp949::decodeLenient(settings.Userid) + u"님 로그아웃 하시겠습니까?"_qs;
    if (Dialogs::message(view.window, Dialogs::Icon::Information, question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        Connection.Disconnect();
}

void SignIn::idStateClick()
{
    if (Connection.State == Disconnected)
        actLoginExecute();
}

void SignIn::UpdateLoginState()
{
    const bool signedIn = Connection.State == LoggedIn;
    if (signedIn) {
        view.idState->setText(Cp949::decodeLenient(Connection.Userid));
    } else {
        view.idState->setText(Connection.State == LoggingIn ? u"로그인 중 입니다..."_qs : u"로그인 하십시오."_qs);
        view.statusPanel->clear();
    }
    view.logoPanel->setVisible(!signedIn);
    view.actLogin->setEnabled(!signedIn);
    for (QAction *action : view.signedInActions)
        action->setEnabled(signedIn);
}

void SignIn::ConnectionConnect()
{
    UpdateLoginState();
    Connection.CmdType = "LO";
    sendOrDisconnect("LO:" + Connection.Userid + ',' + Connection.Password);
}

void SignIn::ConnectionLogin_Ok()
{
    QByteArray reply;
    if (Connection.CmdType == "LO") {
        reply = "GC:";
    } else if (Connection.CmdType == "PP") {
        Dialogs::message(view.window, Dialogs::Icon::Information, u"예약 전송이 성공적으로 이뤄 졌습니다."_qs);
        reply = "RC:";
    } else if (Connection.CmdType == "PS") {
        Dialogs::message(view.window, Dialogs::Icon::Information, u"즉시 전송이 성공적으로 이뤄 졌습니다."_qs);
        reply = "RC:";
    }
    // Any other pending request has no reply: an empty line goes out.
    sendOrDisconnect(reply);
}

void SignIn::ConnectionLogin_NotOk()
{
    const QByteArray line = Connection.Msg;
    Connection.Disconnect();
    QString text = u"로그인 오류"_qs;
    if (line.startsWith("R:nus"))
        text = u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_qs;
    else if (line.startsWith("R:npass"))
        text = u"로그인 오류 : 패스워드가 틀립니다."_qs;
    Dialogs::message(view.window, Dialogs::Icon::Critical, text);
}

void SignIn::ConnectionDisconnect()
{
    view.PingTimer->stop();
    services.clearWindow();
    UpdateLoginState();
}

void SignIn::ConnectionShutOut()
{
    ConnectionDisconnect();
    Dialogs::message(view.window, Dialogs::Icon::Information, u"다른 곳에서 로그인을 하였거나 서버의 임시 조치입니다!"_qs);
}

void SignIn::ConnectionCheckMoney()
{
    const QByteArray line = trimmed(Connection.Msg);
    const QByteArray count = line.mid(line.indexOf(':') + 1);
    if (count.isEmpty()) {
        Connection.CashCount = 0;
        view.statusPanel->setText(u"현재 충전 건수는 0건 입니다."_qs);
        return;
    }
    // A count that is not a number fails the handler before anything changes.
    Connection.CashCount = strToInt(count);
    view.statusPanel->setText(u"현재 충전 건수는 "_qs + Cp949::decodeLenient(count) + u"건 입니다."_qs);
}

void SignIn::completeSignIn()
{
    Connection.State = LoggedIn;
    Connection.MissedPings = 0;
    view.PingTimer->start();
    UpdateLoginState();
    sendOrDisconnect("RC:");
}

void SignIn::PingTimerTimer()
{
    if (++Connection.MissedPings <= 10)
        return;
    // A failed "LX:" goes on to the error box, and no new sign-in follows.
    Connection.Disconnect();
    Connection.Connect();
}

bool SignIn::sendOrDisconnect(const QByteArray &line)
{
    try {
        Connection.SendLine(line);
        return true;
    } catch (const SocketError &) {
        try {
            Connection.Disconnect();
        } catch (const SocketError &) {
            // The connection is already gone; nothing is shown.
        }
        return false;
    }
}
