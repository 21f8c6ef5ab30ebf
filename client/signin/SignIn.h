#pragma once

#include "client/settings/ClientSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QTimer;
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
};

// Signing in and out, the server's acceptance, refusal and shut-out, the
// recharge count, and the keep-alive watchdog.
class SignIn
{
public:
    struct Services
    {
        QString messagingServer;
        qint32 messagingPort = 8000;
        QString webHost;
        // Removes the contact tree and every conversation window.
        std::function<void()> clearWindow;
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
    void ConnectionShutOut();
    void ConnectionCheckMoney(const QByteArray &line);
    // The end of taking in the contact list: signed in, then "RC:".
    void completeSignIn();
    void PingTimerTimer();

private:
    void connectAs(const QByteArray &userid, const QByteArray &password);
    // No watchdog, no contact tree, no conversation windows.
    void clearSession();

    TBRV &m_connection;
    ClientSettings &m_settings;
    SignInView m_view;
    Services m_services;
};
