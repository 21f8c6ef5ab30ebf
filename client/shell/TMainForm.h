#pragma once

#include "client/settings/ClientSettings.h"
#include "client/shell/StartupUpdateCheck.h"
#include "client/web/WebTextDelivery.h"
#include "common/InstallationSettings.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ArrivalSoundPlayer;
class ClickLabel;
class ContactListReceiver;
class ContactOperations;
class ContactTree;
class GroupSend;
class CopyDataChannel;
class ConversationController;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class SettingsStore;
class SignIn;
class TBRV;
class TOptionForm;
class TSessionForm;
class TrayPresence;
class WebPages;

// The main window: owns the connection, the conversation windows, the
// contact tree and the settings, and wires each feature to the connection's
// events. The features themselves live in their own classes.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // arguments: the command line without the program's name ("/noau" first
    // skips the update check). The window shows itself before the update
    // check and the automatic sign-in, which wait in local event loops; when
    // the program is to end during them (the exit command, an update,
    // endProgram()), Quitting is true once the constructor returns and the
    // caller ends without running the event loop. launchUpdater starts the
    // updater (RunProgram unless a test replaces it).
    explicit TMainForm(const QStringList &arguments,
                       InstallationSettings installation = InstallationSettings::loadForProgram(),
                       StartupUpdateCheck::Launcher launchUpdater = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // A confirmed exit: sets Quitting, closes the window and ends every event
    // loop; the destruction then signs out and saves the settings.
    void endProgram();

    // Whether the desktop has a tray to minimize to; tests replace it.
    std::function<bool()> trayAvailable;

    // The open conversation windows and their lookup by partner key.
    const QList<TSessionForm *> &SessionList() const;
    TSessionForm *FindSession(const QByteArray &Port) const;

    TBRV *Connection = nullptr;

    // True once the program is really to end; until then closing the window
    // only puts it in the tray.
    bool Quitting = false;
    std::mutex TreeLock; // around additions to the contact tree
    QString ExeDir;      // the program's folder, ending with '/'

    // Settings: false or empty until the settings store fills them.
    ClientSettings Settings;
    const InstallationSettings Installation;

    ContactTree *TVuserlist = nullptr;
    ClickLabel *idState = nullptr;
    ClickLabel *spSkinStatusPanel1 = nullptr;
    QWidget *Logopanel = nullptr;
    QLabel *Image1 = nullptr;
    // "대화상대(&C)" and its entries that follow the selection.
    QMenu *contactsMenu = nullptr;
    QAction *miSend = nullptr;
    QAction *A1 = nullptr;
    QAction *miMemberInfo = nullptr;
    QAction *miDeleteUser = nullptr;
    QAction *N6 = nullptr;
    QAction *miRenameGroup = nullptr;
    QAction *miDeleteGroup = nullptr;
    QMenu *spGroup = nullptr;
    QMenu *spUser = nullptr;
    QMenu *spTray = nullptr;
    QSystemTrayIcon *spTrayIcon1 = nullptr;
    QTimer *PingTimer = nullptr;
    ArrivalSoundPlayer *WindowsMediaPlayer1 = nullptr;

    // The features the window wires to the connection's events.
    std::unique_ptr<SignIn> SignInControl;
    std::unique_ptr<GroupSend> GroupSendControl;
    // The web host's pages; the conversation and group-send windows open theirs here.
    std::unique_ptr<WebPages> Web;
    // The input boxes DeliverWebText fills; the conversation and group-send windows plug in.
    WebTextTargets WebTextInputs;

    // A copy-data frame from the channel or from a page's link.
    void WebTextMessage(quint32 kind, const QByteArray &text);
    void DeliverWebText(const QByteArray &text);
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
    void actHelpExecute();
    void actMoneyExecute();
    void actOptionExecute();
    void actAboutExecute();

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void changeEvent(QEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    bool runUpdateCheck(const QStringList &arguments);
    void nameObjects();
    void FormDestroy();
    void reportSettingsWriteFailure();
    void CreateConnection();
    void CreateActions();
    void CreateMenus();
    void CreateClientArea();
    void CreateTrayIcon();
    void CreateFeatures();
    void ClearWindow();
    void MinimizeToTray();
    // Brings the window back wherever it is: hidden, minimized or behind others.
    void showInFront();
    // installation.ini's faults as the features that need the value meet them.
    std::optional<QString> unusableServerNotice() const;
    void refuseUnusable(const QString &key) const;

    std::unique_ptr<SettingsStore> Store;
    std::unique_ptr<ContactListReceiver> ContactLists;
    std::unique_ptr<ContactOperations> ContactOps;
    std::unique_ptr<StartupUpdateCheck> UpdateCheck;
    CopyDataChannel *m_copyData = nullptr;
    TrayPresence *m_tray = nullptr;
    QPointer<TOptionForm> m_options; // while the options dialog is open
};
