#pragma once

#include "client/settings/ClientSettings.h"
#include "common/InstallationSettings.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class ArrivalSoundPlayer;
class ClickLabel;
class ContactListReceiver;
class ContactTree;
class ConversationController;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class SettingsStore;
class SignIn;
class StartupUpdateCheck;
class TBRV;
class TSessionForm;

// The main window: owns the connection, the conversation windows, the
// contact tree and the settings, and wires each feature to the connection's
// events. The features themselves live in their own classes.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // arguments: the command line without the program's name ("/noau" first
    // skips the update check).
    explicit TMainForm(const QStringList &arguments,
                       InstallationSettings installation = InstallationSettings::loadForProgram(),
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    // The open conversation windows and their lookup by partner key.
    const QList<TSessionForm *> &SessionList() const;
    TSessionForm *FindSession(const QByteArray &Port) const;

    TBRV *Connection = nullptr;

    // True once the program is really to end; until then closing the window
    // only puts it in the tray.
    bool Quitting = false;
    std::mutex TreeLock;                // around additions to the contact tree
    QString ExeDir;                     // the program's folder, ending with '/'

    // Settings: false or empty until the settings store fills them.
    ClientSettings Settings;
    const InstallationSettings Installation;

    ContactTree *TVuserlist = nullptr;
    ClickLabel *idState = nullptr;
    ClickLabel *spSkinStatusPanel1 = nullptr;
    QWidget *Logopanel = nullptr;
    QLabel *Image1 = nullptr;
    QMenu *spGroup = nullptr;
    QMenu *spUser = nullptr;
    QMenu *spTray = nullptr;
    QSystemTrayIcon *spTrayIcon1 = nullptr;
    QTimer *PingTimer = nullptr;
    ArrivalSoundPlayer *WindowsMediaPlayer1 = nullptr;

    // The features the window wires to the connection's events.
    std::unique_ptr<SignIn> SignInControl;
    std::unique_ptr<ConversationController> Conversations;

    QAction *actLogin = nullptr;
    QAction *actLogout = nullptr;
    QAction *actClose = nullptr;
    QAction *actAddUser = nullptr;
    QAction *actNewGroup = nullptr;
    QAction *actMoney = nullptr;
    QAction *actHelp = nullptr;
    QAction *actMemberInfo = nullptr;
    QAction *actGroupSend = nullptr;
    QAction *actRenameGroup = nullptr;
    QAction *actDeleteGroup = nullptr;
    QAction *actSendText = nullptr;
    QAction *actDeleteUser = nullptr;
    QAction *actOption = nullptr;
    QAction *actExit = nullptr;
    QAction *actRestore = nullptr;
    QAction *actAbout = nullptr;

public Q_SLOTS:
    // Handlers of Connection's events, run on the UI thread.
    void ConnectionConnect(QObject *Sender);
    void ConnectionLogin_Ok();
    void ConnectionLogin_NotOk();
    void ConnectionDisconnect(QObject *Sender);
    void ConnectionShutOut();
    void ConnectionActiveGroupList();
    void ConnectionActiveList();
    void ConnectionCheckMoney();
    void ConnectionMessage();
    void ConnectionActiveMessage();
    void ConnectionGroupAdd();
    void ConnectionUserAdd();

    void actCloseExecute();
    void actRestoreExecute();
    void actSendTextExecute();
    void actExitExecute();

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    void FormCreate(const QStringList &arguments);
    void FormDestroy();
    void CreateConnection();
    void CreateActions();
    void CreateMenus();
    void CreateClientArea();
    void CreateTrayIcon();
    void CreateFeatures();
    void ClearWindow();
    void MinimizeToTray();

    std::unique_ptr<SettingsStore> Store;
    std::unique_ptr<ContactListReceiver> ContactLists;
    std::unique_ptr<StartupUpdateCheck> UpdateCheck;
};
