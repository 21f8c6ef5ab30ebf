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
#include <QPointer>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

SignIn::SignIn(TBRV &connection, ClientSettings &settings, SignInView view, Services services)
    : m_connection(connection)
    , m_settings(settings)
    , m_view(std::move(view))
    , m_services(std::move(services))
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { attemptReconnect(); });
    m_countdown.setInterval(1000);
    QObject::connect(&m_countdown, &QTimer::timeout, [this] { UpdateLoginState(); });
    m_signInLimit.setSingleShot(true);
    m_signInLimit.setInterval(30000);
    QObject::connect(&m_signInLimit, &QTimer::timeout, [this] {
        if (m_connection.State == LoggingIn)
            m_connection.disconnectFailed();
    });
}

void SignIn::actLoginExecute()
{
    // What the last dialog held, when the server could not be reached with it.
    std::optional<ClientSettings> typed;
    for (;;) {
        const ClientSettings &shown = typed ? *typed : m_settings;
        TLogin login(m_services.webHost, m_services.openPage, m_view.window);
        // This order matters: each setter runs the dialog's own change rules.
        login.AutoLogin->setChecked(shown.AutoLogin);
        login.Userid->setText(Cp949::decodeLenient(shown.Userid));
        login.savepassword->setChecked(shown.SavePassword);
        if (shown.SavePassword || typed)
            login.Password->setText(Cp949::decodeLenient(shown.Password));

        if (login.exec() != QDialog::Accepted)
            return;
        // The dialog's validator lets through only what code page 949 holds.
        m_settings.Userid = Cp949::encode(login.Userid->text());
        m_settings.Password = Cp949::encode(login.Password->text());
        m_settings.AutoLogin = login.AutoLogin->isChecked();
        m_settings.SavePassword = login.savepassword->isChecked();
        // The user's own sign-in replaces the automatic attempts.
        stopReconnecting();
        UpdateLoginState();
        if (connectAs(m_settings.Userid, m_settings.Password) != Outcome::Unreachable)
            return;
        Dialogs::message(m_view.window, Dialogs::Icon::Critical, unreachableNotice());
        typed = m_settings;
    }
}

void SignIn::autoLogin()
{
    // Started with the desktop, the network may not be up yet: keep trying.
    if (connectAs(m_settings.Userid, m_settings.Password) != Outcome::Unreachable)
        return;
    m_reconnecting = true;
    m_lost = false;
    scheduleAttempt(m_backoff.next());
}

SignIn::Outcome SignIn::connectAs(const QByteArray &userid, const QByteArray &password)
{
    if (m_services.unusableServer) {
        Dialogs::message(m_view.window, Dialogs::Icon::Critical, *m_services.unusableServer);
        return Outcome::Abandoned;
    }
    m_connection.Host = m_services.messagingServer;
    m_connection.Port = m_services.messagingPort;
    m_connection.Userid = userid;
    m_connection.Password = password;
    // The window may be closed for good while the connect waits.
    const QPointer<TBRV> alive(&m_connection);
    if (m_connection.Connect())
        return Outcome::Connected;
    if (!alive)
        return Outcome::Abandoned;
    return m_connection.serverUnreachable() ? Outcome::Unreachable : Outcome::Busy;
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
        if (m_reconnecting)
            m_view.idState->setText(recoveryText());
        else
            m_view.idState->setText(m_connection.State == LoggingIn ? u"로그인 중 입니다..."_s : u"로그인 하십시오."_s);
        m_view.statusPanel->clear();
    }
    m_view.logoPanel->setVisible(!signedIn);
    m_view.actLogin->setEnabled(!signedIn);
    for (QAction *action : m_view.signedInActions)
        action->setEnabled(signedIn);
    // Signing out is how the user stops the attempts.
    if (m_view.actLogout && m_reconnecting)
        m_view.actLogout->setEnabled(true);
}

QString SignIn::serverName() const
{
    return m_services.messagingServer + u":"_s + QString::number(m_services.messagingPort);
}

QString SignIn::unreachableNotice() const
{
    return u"메시지 서버 %1에 연결할 수 없습니다. 네트워크 연결을 확인한 뒤 다시 로그인하십시오."_s.arg(serverName());
}

QString SignIn::recoveryText() const
{
    if (!m_retryTimer.isActive())
        return m_lost ? u"연결이 끊어져 다시 연결하는 중입니다..."_s : u"메시지 서버에 다시 연결하는 중입니다..."_s;
    const int seconds = std::max(1, (m_retryTimer.remainingTime() + 500) / 1000);
    if (m_lost)
        return u"연결이 끊어졌습니다. %1초 후 다시 연결합니다."_s.arg(seconds);
    return u"메시지 서버 %1에 연결할 수 없습니다. %2초 후 다시 연결합니다."_s.arg(serverName()).arg(seconds);
}

void SignIn::ConnectionConnect()
{
    // A connection that broke (read error, shut out) may have left its tree
    // behind; it goes before the new sign-in builds its own. Conversation
    // windows wait only for the user they belong to.
    m_view.PingTimer->stop();
    m_services.clearContacts();
    if (m_heldFor != m_connection.Userid) {
        m_services.closeConversations();
        m_heldFor.reset();
    }
    m_sessionAlive = true;
    m_signedIn = false;
    m_connection.cashCountReported = false;
    if (m_reconnecting)
        m_signInLimit.start();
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
    if (m_connection.endedByFailure()) {
        connectionLost();
        UpdateLoginState();
        return;
    }
    // Signed out, refused or shut out: no attempts, nothing kept.
    stopReconnecting();
    m_sessionAlive = false;
    m_signedIn = false;
    m_heldFor.reset();
    clearSession();
    UpdateLoginState();
}

void SignIn::connectionLost()
{
    // Once per connection, and not after it was ended on purpose or replaced.
    if (!m_sessionAlive || m_connection.State != Disconnected)
        return;
    m_sessionAlive = false;
    const bool wasSignedIn = std::exchange(m_signedIn, false);
    m_view.PingTimer->stop();
    m_services.clearContacts();
    if (wasSignedIn) {
        m_heldFor = m_connection.Userid;
        m_services.holdConversations();
    }
    m_reconnecting = true;
    m_lost = true;
    // A connection that had signed in is tried again at once; one that broke
    // while signing in waits, so a server that keeps dropping it is not hammered.
    scheduleAttempt(wasSignedIn ? std::chrono::milliseconds(0) : m_backoff.next());
}

void SignIn::scheduleAttempt(std::chrono::milliseconds delay)
{
    m_retryTimer.start(delay);
    m_countdown.start();
    UpdateLoginState();
}

void SignIn::attemptReconnect()
{
    m_countdown.stop();
    UpdateLoginState();
    // Host, port and credentials are those of the connection that was lost,
    // or of the automatic sign-in.
    const QPointer<TBRV> alive(&m_connection);
    if (m_connection.Connect() || !alive || !m_reconnecting)
        return;
    if (m_connection.serverUnreachable())
        scheduleAttempt(m_backoff.next());
}

void SignIn::stopReconnecting()
{
    m_reconnecting = false;
    m_retryTimer.stop();
    m_countdown.stop();
    m_signInLimit.stop();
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
    m_connection.cashCountReported = true;
    const QByteArray count = chargeCountText(line);
    m_view.statusPanel->setText(u"현재 충전 건수는 "_s + (count.isEmpty() ? u"0"_s : Cp949::decodeLenient(count))
                                + u"건 입니다."_s);
}

void SignIn::completeSignIn()
{
    m_connection.markSignedIn();
    m_signedIn = true;
    m_view.PingTimer->start();
    if (m_heldFor) {
        m_services.rebindConversations();
        m_heldFor.reset();
    }
    stopReconnecting();
    m_backoff.reset();
    UpdateLoginState();
    m_connection.sendOrDisconnect("RC:");
}

void SignIn::PingTimerTimer()
{
    if (m_connection.countMissedPing() <= 10)
        return;
    // A dead connection: restored like one that broke on reading.
    m_connection.disconnectFailed();
}

void SignIn::clearSession()
{
    m_view.PingTimer->stop();
    m_services.clearContacts();
    m_services.closeConversations();
}
