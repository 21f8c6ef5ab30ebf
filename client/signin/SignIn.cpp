#include "client/signin/SignIn.h"

#include "client/messaging/TBRV.h"
#include "client/signin/ChargeCount.h"
#include "client/signin/TLogin.h"
#include "common/Cp949.h"
#include "common/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

SignIn::SignIn(TBRV &connection, ClientSettings &settings, SignInView view, Services services)
    : m_connection(connection)
    , m_settings(settings)
    , m_view(std::move(view))
    , m_services(std::move(services))
{
}

void SignIn::actLoginExecute()
{
    TLogin login(m_services.webHost, m_services.openPage, m_view.window);
    // This order matters: each setter runs the dialog's own change rules.
    login.AutoLogin->setChecked(m_settings.AutoLogin);
    login.Userid->setText(Cp949::decodeLenient(m_settings.Userid));
    login.savepassword->setChecked(m_settings.SavePassword);
    if (m_settings.SavePassword)
        login.Password->setText(Cp949::decodeLenient(m_settings.Password));

    if (login.exec() != QDialog::Accepted)
        return;
    // The dialog's validator lets through only what code page 949 holds.
    m_settings.Userid = Cp949::encode(login.Userid->text());
    m_settings.Password = Cp949::encode(login.Password->text());
    m_settings.AutoLogin = login.AutoLogin->isChecked();
    m_settings.SavePassword = login.savepassword->isChecked();
    connectAs(m_settings.Userid, m_settings.Password);
}

void SignIn::autoLogin()
{
    connectAs(m_settings.Userid, m_settings.Password);
}

void SignIn::connectAs(const QByteArray &userid, const QByteArray &password)
{
    if (m_services.unusableServer) {
        Dialogs::message(m_view.window, Dialogs::Icon::Critical, *m_services.unusableServer);
        return;
    }
    m_connection.Host = m_services.messagingServer;
    m_connection.Port = m_services.messagingPort;
    m_connection.Userid = userid;
    m_connection.Password = password;
    // A server that cannot be reached leaves the window signed out, silently.
    m_connection.Connect();
}

void SignIn::actLogoutExecute()
{
    const QString question = Cp949::decodeLenient(m_settings.Userid) + u"님 로그아웃 하시겠습니까?"_s;
    if (Dialogs::message(m_view.window, Dialogs::Icon::Information, question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        m_connection.Disconnect();
}

void SignIn::idStateClick()
{
    if (m_connection.State == Disconnected)
        actLoginExecute();
}

void SignIn::UpdateLoginState()
{
    const bool signedIn = m_connection.State == LoggedIn;
    if (signedIn) {
        m_view.idState->setText(Cp949::decodeLenient(m_connection.Userid));
    } else {
        m_view.idState->setText(m_connection.State == LoggingIn ? u"로그인 중 입니다..."_s : u"로그인 하십시오."_s);
        m_view.statusPanel->clear();
    }
    m_view.logoPanel->setVisible(!signedIn);
    m_view.actLogin->setEnabled(!signedIn);
    for (QAction *action : m_view.signedInActions)
        action->setEnabled(signedIn);
}

void SignIn::ConnectionConnect()
{
    // A connection that broke (read error, shut out) raised no OnDisconnect:
    // whatever it left behind goes before the new sign-in builds its own.
    clearSession();
    UpdateLoginState();
    m_connection.CmdType = "LO";
    m_connection.sendOrDisconnect("LO:" + m_connection.Userid + ',' + m_connection.Password);
}

void SignIn::ConnectionLogin_Ok(const QByteArray &request)
{
    // A group send's acknowledgement is the group send's own (client/groupsend);
    // any other pending request has no reply, and an empty line would be noise.
    if (request == "LO")
        m_services.requestGroupList();
}

void SignIn::ConnectionLogin_NotOk(const QByteArray &line)
{
    m_connection.Disconnect();
    QString text = u"로그인 오류"_s;
    if (line.startsWith("R:nus"))
        text = u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_s;
    else if (line.startsWith("R:npass"))
        text = u"로그인 오류 : 패스워드가 틀립니다."_s;
    Dialogs::message(m_view.window, Dialogs::Icon::Critical, text);
}

void SignIn::ConnectionDisconnect()
{
    clearSession();
    UpdateLoginState();
}

void SignIn::ConnectionShutOut()
{
    ConnectionDisconnect();
    Dialogs::message(m_view.window, Dialogs::Icon::Information,
                     u"다른 곳에서 로그인을 하였거나 서버의 임시 조치입니다!"_s);
}

void SignIn::ConnectionCheckMoney(const QByteArray &line)
{
    // A count that is not a number fails the handler before anything changes.
    m_connection.CashCount = readChargeCount(line);
    const QByteArray count = chargeCountText(line);
    m_view.statusPanel->setText(u"현재 충전 건수는 "_s + (count.isEmpty() ? u"0"_s : Cp949::decodeLenient(count))
                                + u"건 입니다."_s);
}

void SignIn::completeSignIn()
{
    m_connection.markSignedIn();
    m_view.PingTimer->start();
    UpdateLoginState();
    m_connection.sendOrDisconnect("RC:");
}

void SignIn::PingTimerTimer()
{
    if (m_connection.countMissedPing() <= 10)
        return;
    // A failed "LX:" goes on to the error box, and no new sign-in follows.
    m_connection.Disconnect();
    m_connection.Connect();
}

void SignIn::clearSession()
{
    m_view.PingTimer->stop();
    m_services.clearWindow();
}
