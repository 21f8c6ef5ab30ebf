#pragma once

#include "client/settings/ClientSettings.h"
#include "client/shell/StartupUpdateCheck.h"
#include "client/shell/WindowActivation.h"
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
class MutedContacts;
class CopyDataChannel;
class DesktopNotifications;
class DoNotDisturb;
class ConversationHistory;
class HistorySearch;
class ConversationController;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class SettingsStore;
class SignIn;
class StatusNotifierItem;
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
    void setTrayAvailable(std::function<bool()> available) { m_trayAvailable = std::move(available); }

    // The open conversation windows and their lookup by partner key.
    const QList<TSessionForm *> &SessionList() const;
    TSessionForm *FindSession(const QByteArray &Port) const;

    // True once the program is really to end; until then closing the window
    // only puts it in the tray.
    bool quitting() const { return Quitting; }
    // The program's folder, ending with '/'.
    const QString &exeDir() const { return ExeDir; }

    // The services the window wires together, for tests and tools that drive them.
    TBRV *connection() const { return Connection; }
    ClientSettings &settings() { return m_settings; }
    SignIn &signIn() const { return *m_signIn; }
    GroupSend &groupSend() const { return *m_groupSend; }
    ConversationController &conversations() const { return *m_conversations; }
    DoNotDisturb &doNotDisturb() const { return *m_doNotDisturb; }
    DesktopNotifications &notifications() const { return *m_notifications; }
    // The input boxes DeliverWebText fills; the conversation and group-send windows plug in.
    WebTextTargets &webTextInputs() { return m_webTextInputs; }

    // A copy-data frame from the channel or from a page's link.
    void WebTextMessage(quint32 kind, const QByteArray &text);
    void DeliverWebText(const QByteArray &text);

public Q_SLOTS:
    // Handlers of Connection's events, run on the UI thread.
    void ConnectionConnect(QObject *Sender);
    void ConnectionLogin_Ok(const QByteArray &Line, const QByteArray &Request);
    void ConnectionLogin_NotOk(const QByteArray &Line);
    void ConnectionDisconnect(QObject *Sender);
    void ConnectionThreadDisconnect(QObject *Sender);
    void ConnectionShutOut(const QByteArray &Line);
    void ConnectionActiveGroupList(const QByteArray &Line);
    void ConnectionActiveList(const QByteArray &Line);
    void ConnectionCheckMoney(const QByteArray &Line);
    void ConnectionMessage(const QByteArray &Line);
    void ConnectionActiveMessage(const QByteArray &Line);
    void ConnectionGroupAdd(const QByteArray &Line);
    void ConnectionUserAdd(const QByteArray &Line);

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
    void createConnection();
    void createActions();
    void createMenus();
    void createClientArea();
    void createTrayIcon();
    void createFeatures();
    // F6 and Shift+F6: the contact tree, then each part of the status area.
    void switchPane(bool forward);
    void clearContacts();
    void createHistory();
    // The history follows its setting at once: opened or closed, its search shown or hidden.
    void applyHistorySetting();
    void askToDeleteHistory(const QByteArray &userPort);
    void minimizeToTray();
    // Brings the window back wherever it is: hidden, minimized or behind others;
    // with a launcher's tokens the desktop lets it take the focus.
    void showInFront(const WindowActivation::Tokens &tokens = {});
    // A click on the icon (or a host's activation, with its token).
    void trayActivated(const WindowActivation::Tokens &tokens);
    // "Brastovel", or the unread arrivals the tray marks.
    QString trayToolTip() const;
    // installation.ini's faults as the features that need the value meet them.
    std::optional<QString> unusableServerNotice() const;
    void refuseUnusable(const QString &key) const;

    std::function<bool()> m_trayAvailable;
    TBRV *Connection = nullptr;
    bool Quitting = false;
    std::mutex TreeLock; // around additions to the contact tree
    QString ExeDir;

    // The settings: false or empty until the settings store fills them.
    ClientSettings m_settings;
    const InstallationSettings m_installation;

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
    QAction *actMuteUser = nullptr;

    // The features the window wires to the connection's events.
    std::unique_ptr<SignIn> m_signIn;
    std::unique_ptr<GroupSend> m_groupSend;
    // The web host's pages; the conversation and group-send windows open theirs here.
    std::unique_ptr<WebPages> m_web;
    WebTextTargets m_webTextInputs;
    std::unique_ptr<ConversationController> m_conversations;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ContactListReceiver> m_contactLists;
    std::unique_ptr<ContactOperations> m_contactOps;
    // The desktop's quiet silences the tone and our own popup; a muted
    // contact's arrivals are announced by nothing but the window.
    DoNotDisturb *m_doNotDisturb = nullptr;
    MutedContacts *m_muted = nullptr;
    DesktopNotifications *m_notifications = nullptr;
    std::unique_ptr<ConversationHistory> m_history;
    HistorySearch *m_historySearch = nullptr;
    std::unique_ptr<StartupUpdateCheck> m_updateCheck;
    CopyDataChannel *m_copyData = nullptr;
    StatusNotifierItem *m_lateTray = nullptr;
    TrayPresence *m_tray = nullptr;
    QPointer<TOptionForm> m_options; // while the options dialog is open
};
