#pragma once

#include "client/settings/ClientSettings.h"
#include "client/signin/ReconnectBackoff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QUrl;
class QWidget;
class TBRV;

// The main window's pieces that show and drive the sign-in state.
struct SignInView
{
    QWidget *window = nullptr;
    QLabel *idState = nullptr;
    QLabel *statusPanel = nullptr; // the recharge count
    QWidget *logoPanel = nullptr;
    QAction *actLogin = nullptr;
    QList<QAction *> signedInActions;
    QTimer *PingTimer = nullptr;
    QAction *actLogout = nullptr; // also signed-in; stays on while the connection is being restored
};

// Signing in and out, the server's acceptance, refusal and shut-out, the
// recharge count, the keep-alive watchdog, and restoring a connection that
// broke: signed in again at once, then after growing pauses while the server
// cannot be reached, keeping the conversation windows for the same user.
class SignIn
{
public:
    struct Services
    {
        QString messagingServer;
        qint32 messagingPort = 8000;
        QString webHost;
        // Removes the contact tree and forgets what was asked of the server.
        std::function<void()> clearContacts;
        // The conversation windows: closed for good; kept, refusing to send,
        // while the connection is being restored; bound again to the contacts
        // of the new sign-in.
        std::function<void()> closeConversations;
        std::function<void()> holdConversations;
        std::function<void()> rebindConversations;
        std::function<void(const QUrl &)> openPage;
        // Sends "GC:", the first step of taking in the contact list.
        std::function<void()> requestGroupList;
        // Set when installation.ini names no usable server: what the user is told instead.
        std::optional<QString> unusableServer = std::nullopt;
    };

    SignIn(TBRV &connection, ClientSettings &settings, SignInView view, Services services);

    void actLoginExecute();
    void actLogoutExecute();
    void idStateClick();
    void UpdateLoginState();
    // Signs in with the saved credentials, as at start-up.
    void autoLogin();

    void ConnectionConnect();
    // request: what the "R:ak" acknowledges.
    void ConnectionLogin_Ok(const QByteArray &request);
    void ConnectionLogin_NotOk(const QByteArray &line);
    void ConnectionDisconnect();
    // The receive thread met a read error and closed the connection. Runs on
    // the UI thread after the fact; a later connection is left alone.
    void connectionLost();
    void ConnectionShutOut();
    void ConnectionCheckMoney(const QByteArray &line);
    // The end of taking in the contact list: signed in, then "RC:".
    void completeSignIn();
    void PingTimerTimer();

    // Whether attempts to restore the connection go on, and when the next is due.
    bool reconnecting() const { return m_reconnecting; }
    QTimer &retryTimer() { return m_retryTimer; }
    // How long an automatic sign-in may take before it counts as a failed
    // attempt (a server that takes the connection and never answers).
    void setSignInTimeLimit(std::chrono::milliseconds limit) { m_signInLimit.setInterval(limit); }

private:
    enum class Outcome { Connected, Busy, Unreachable, Abandoned };

    Outcome connectAs(const QByteArray &userid, const QByteArray &password);
    // No watchdog, no contact tree, no conversation windows.
    void clearSession();
    void scheduleAttempt(std::chrono::milliseconds delay);
    void attemptReconnect();
    void stopReconnecting();
    QString serverName() const;
    QString unreachableNotice() const;
    QString recoveryText() const;

    TBRV &m_connection;
    ClientSettings &m_settings;
    SignInView m_view;
    Services m_services;

    // A connection of this sign-in is open (from OnConnect until it ends).
    bool m_sessionAlive = false;
    bool m_signedIn = false; // and its sign-in completed
    bool m_reconnecting = false;
    bool m_lost = false; // the attempts restore a lost connection, not a failed automatic sign-in
    // The user whose conversation windows wait for the connection to return.
    std::optional<QByteArray> m_heldFor;
    ReconnectBackoff m_backoff;
    QTimer m_retryTimer;
    QTimer m_countdown; // keeps the label's seconds current
    QTimer m_signInLimit;
};
