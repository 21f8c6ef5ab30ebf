#include "client/shell/TMainForm.h"

#include "client/contacts/ContactListReceiver.h"
#include "client/contacts/ContactOperations.h"
#include "client/contacts/ContactTree.h"
#include "client/contacts/MutedContacts.h"
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/groupsend/GroupSend.h"
#include "client/groupsend/TGroupSend.h"
#include "client/history/ConversationHistory.h"
#include "client/history/HistorySearch.h"
#include "client/messaging/TBRV.h"
#include "client/options/TAboutForm.h"
#include "client/options/TOptionForm.h"
#include "client/shell/ArrivalPopup.h"
#include "client/shell/CopyDataChannel.h"
#include "client/shell/DesktopNotifications.h"
#include "client/shell/DoNotDisturb.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/StartupUpdateCheck.h"
#include "client/shell/StatusNotifierItem.h"
#include "client/shell/TerminationSignals.h"
#include "client/shell/TrayPresence.h"
#include "client/signin/SignIn.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "client/web/WebPages.h"
#include "client/web/WebWindows.h"
#include "common/CopyData.h"
#include "common/Cp949.h"
#include "common/RunProgram.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "common/ui/MenuItem.h"
#include "common/ui/ProductIcon.h"
#include "common/update/UpdateHost.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Long enough for the window manager to have granted or refused the focus.
constexpr int urgencyDelayMs = 300;
// The tray's text names this many senders; the rest are counted.
constexpr qsizetype maxTooltipSenders = 3;

} // namespace

TMainForm::TMainForm(const QStringList &arguments, InstallationSettings installation,
                     StartupUpdateCheck::Launcher launchUpdater, QWidget *parent)
    : QMainWindow(parent)
    , m_trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
    , m_installation(std::move(installation))
#if BRASTOVEL_SELF_UPDATE
    , m_updateCheck(std::make_unique<StartupUpdateCheck>(m_installation.updateHost, m_installation.updatePublicKey,
                                                         launchUpdater ? std::move(launchUpdater) : &RunProgram))
#endif
{
#if !BRASTOVEL_SELF_UPDATE
    Q_UNUSED(launchUpdater)
#endif
    FormCreate(arguments);
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate(const QStringList &arguments)
{
    // TreeLock and SessionList exist with the window; the widgets come first
    // so that every later step can show its state.
    setWindowTitle(u"Brastovel"_s);
    setWindowIcon(ProductIcon()); // drawn once: the picture and the tray take it from here
    setFont(QFont(u"굴림"_s));
    setMinimumSize(225, 300);
    resize(227, 273);
    createActions();
    createClientArea();
    createMenus();
    createTrayIcon();

    createConnection();
    createFeatures();
    createHistory();
    nameObjects();

    runGuarded([this] {
        m_store->LoadSettings(m_settings, *this, *WindowsMediaPlayer1, m_installation.webHost,
                              QCoreApplication::applicationPid());
    });
    reportSettingsWriteFailure();
    // Credentials cannot be kept under such a key; the user hears it once.
    if (const std::optional<QString> notice = m_store->unusableKeyNotice())
        Dialogs::message(this, Dialogs::Icon::Critical, *notice);
    // Each value of installation.ini that cannot be used, once; the feature
    // that needs it says so again when it is asked for.
    for (const InstallationProblem &problem : m_installation.problems)
        Dialogs::message(this, Dialogs::Icon::Critical, InstallationSettings::notice(problem));

    m_signIn->UpdateLoginState();

    Quitting = false;
    ExeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    // The end of the session is a confirmed exit: settings saved, signed out.
    connect(new TerminationSignals(this), &TerminationSignals::received, this, &TMainForm::endProgram);

    // Shown before the waits below, which keep it painting and answering: a
    // slow update host or messaging server must not hide the program.
    show();
    // Off the start-up path: the bus is asked once the window is up.
    QTimer::singleShot(0, m_doNotDisturb, [this] {
        m_doNotDisturb->start(QDBusConnection::sessionBus());
        m_notifications->start(QDBusConnection::sessionBus());
    });
    QTimer::singleShot(0, m_lateTray, [this] {
        m_lateTray->start(QDBusConnection::sessionBus());
        m_tray->check();
    });
    // The database is opened once the window is up, never before it.
    QTimer::singleShot(0, this, [this] { runGuarded([this] { applyHistorySetting(); }); });

    if (!runUpdateCheck(arguments) || Quitting)
        return;
    // An unusable server was reported above; signing in would only repeat it.
    if (m_settings.AutoLogin && !unusableServerNotice())
        m_signIn->autoLogin();
}

// False when start-up is to go no further: a malformed manifest (reported)
// or an update started.
bool TMainForm::runUpdateCheck(const QStringList &arguments)
{
#if !BRASTOVEL_SELF_UPDATE
    // The package manager updates this build.
    Q_UNUSED(arguments)
    return true;
#else
    // Reported at start; nothing is fetched from an unusable address or
    // trusted under an unusable key.
    if (m_installation.problem(u"UpdateHost"_s) || m_installation.problem(u"UpdatePublicKey"_s))
        return true;
    bool updating = false;
    try {
        updating = m_updateCheck->run(arguments, ExeDir);
    } catch (const UpdateFetchError &error) {
        // An update host out of reach must not keep the user from signing in.
        if (!Quitting)
            Dialogs::notice(this, Dialogs::Icon::Warning, QString::fromStdString(error.what()));
        return true;
    } catch (const UpdateNotInstallable &error) {
        Dialogs::notice(this, Dialogs::Icon::Warning, QString::fromStdString(error.what()));
        return true;
    } catch (const std::exception &error) {
        // An exit chosen during the fetch cuts it short: nothing to report.
        if (!Quitting)
            showErrorBox(error);
        return false;
    }
    if (updating) {
        Quitting = true;
        QCoreApplication::exit(0);
    }
    return !updating;
#endif
}

void TMainForm::createFeatures()
{
    WindowsMediaPlayer1 = new ArrivalSoundPlayer(this);
    m_store = std::make_unique<SettingsStore>(SettingsLocation::forCurrentUser(), m_installation.useridKey,
                                              m_installation.passwordKey);

    SignInView view{this,
                    idState,
                    spSkinStatusPanel1,
                    Logopanel,
                    actLogin,
                    {actLogout, actAddUser, actNewGroup, actMoney, actMemberInfo, actGroupSend, actRenameGroup,
                     actDeleteGroup, actSendText, actDeleteUser},
                    PingTimer,
                    actLogout};
    SignIn::Services services{m_installation.messagingServer,
                              m_installation.messagingPort,
                              m_installation.webHost,
                              [this] { clearContacts(); },
                              [this] { m_conversations->destroyAll(); },
                              [this] { m_conversations->holdAll(); },
                              [this] { m_conversations->rebindAll(); },
                              [this](const QUrl &url) {
                                  runGuarded([this, &url] {
                                      refuseUnusable(u"WebHost"_s);
                                      WebWindows::openPage(url);
                                  });
                              },
                              [this] { m_contactLists->requestGroupList(); },
                              unusableServerNotice()};
    m_signIn = std::make_unique<SignIn>(*Connection, m_settings, view, services);
    m_web = std::make_unique<WebPages>(
        WebPages::Services{this, m_installation.webHost, [this] { return Connection->Userid; },
                           [this] { return Connection->State == LoggedIn; },
                           [this](const CopyData::Frame &frame) { WebTextMessage(frame.kind, frame.text); },
                           [this] { refuseUnusable(u"WebHost"_s); }});
    // Without the channel only outside programs lose their way in; the client runs on.
    m_copyData = new CopyDataChannel(this);
    m_copyData->listen(CopyData::socketPath());
    connect(m_copyData, &CopyDataChannel::received, this, &TMainForm::WebTextMessage);
    m_contactLists =
        std::make_unique<ContactListReceiver>(*Connection, *TVuserlist, [this] { m_signIn->completeSignIn(); });
    GroupSend::Services groupSend;
    groupSend.openEmoticons = [this](TGroupSend &window) {
        m_web->showGroupEmoticons(window.GroupEmoticonForm, &window);
    };
    groupSend.openReservedSends = [this](TGroupSend &) { m_web->ReservedMsgClick(); };
    m_groupSend = std::make_unique<GroupSend>(*Connection, *TVuserlist, this, groupSend);
    m_webTextInputs.groupSend = [this]() -> WebTextTargets::InputBox {
        QPointer<TGroupSend> window = m_groupSend->ActiveGroupSend;
        if (!window)
            return {};
        return [window](const QString &text) {
            if (window)
                window->replaceText(text);
        };
    };
    m_contactOps = std::make_unique<ContactOperations>(
        *Connection, ContactOperationsView{this, TVuserlist, spGroup, spUser, contactsMenu, miSend, miMemberInfo,
                                           miDeleteUser, miRenameGroup, miDeleteGroup, actAddUser, actMemberInfo,
                                           actDeleteUser, actNewGroup, actRenameGroup, actDeleteGroup});

    m_doNotDisturb = new DoNotDisturb(this);
    m_muted = new MutedContacts(
        m_settings.Muted, *TVuserlist, *spUser, *actMuteUser,
        [this] {
            m_store->SaveMuted(m_settings);
            reportSettingsWriteFailure();
        },
        this);
    // Where no notification service answers: our own popup, kept away while
    // the desktop asks for quiet. Where no window of ours is mapped without
    // the user (Wayland), not even the popup: the tray and the tree mark the
    // arrival, silently, until the user opens the window.
    m_notifications = new DesktopNotifications(
        [this](const QByteArray &UserPort, const QString &sender, const QString &text,
               std::function<void()> opened) -> QWidget * {
            if (!m_conversations->arrivalNotices().windowMarksArrivals) {
                m_conversations->markUnread(UserPort);
                return nullptr;
            }
            if (m_doNotDisturb->quiet())
                return nullptr;
            return ArrivalPopup::showText(sender, text, std::move(opened));
        },
        this);
    ArrivalNotices notices;
    notices.playSound = [this] { WindowsMediaPlayer1->play(); };
    notices.stopSound = [this] { WindowsMediaPlayer1->stop(); };
    notices.announce = [this](const QByteArray &UserPort, const QString &sender, const QString &text,
                              std::function<void()> opened) {
        m_notifications->announce(UserPort, sender, text, std::move(opened));
    };
    notices.withdraw = [this](const QByteArray &UserPort) { m_notifications->withdraw(UserPort); };
    notices.quiet = [this] { return m_doNotDisturb->quiet(); };
    notices.muted = [this](const QByteArray &UserPort) { return m_muted->isMuted(UserPort); };
    notices.windowMarksArrivals = !QGuiApplication::platformName().startsWith(u"wayland"_s);
    ConversationContext conversations{
        *Connection,
        m_settings,
        [this](QWidget &window) { m_store->LoadConversationPosition(window); },
        [this](const QWidget &window) { m_store->SaveConversationPosition(window); },
        [this](const QByteArray &line) { return Connection->sendOrDisconnect(line); },
        actMoney,
        actHelp,
        actAbout,
        std::move(notices),
        [this](TSessionForm &window) { m_web->showEmoticons(&window, window.LGN.UserPort); },
        [this] {
            if (m_web) // gone first at exit
                m_web->closeEmoticons();
        },
        [this](const TSessionForm &window, bool outgoing, const QString &sender, const QString &text) {
            m_history->record(Connection->Userid, window.LGN.UserPort, Cp949::decodeLenient(window.LGN.NickName),
                              outgoing, sender, text);
        },
        [this](const QByteArray &contactKey, qint64 fromId) {
            return m_history->earlierEntries(Connection->Userid, contactKey, fromId);
        },
        [this] { m_tray->setToolTip(trayToolTip()); }};
    m_conversations = std::make_unique<ConversationController>(std::move(conversations), *TVuserlist);
    m_webTextInputs.conversation = [this](const QByteArray &port) -> WebTextTargets::InputBox {
        QPointer<TSessionForm> window = m_conversations->FindSession(port);
        if (!window)
            return {};
        return [window](const QString &text) {
            if (window)
                window->setSendText(text);
        };
    };

    // User-interface handlers: a failure goes to the error box.
    connect(actLogin, &QAction::triggered, this, [this] { runGuarded([this] { m_signIn->actLoginExecute(); }); });
    connect(actLogout, &QAction::triggered, this, [this] { runGuarded([this] { m_signIn->actLogoutExecute(); }); });
    connect(idState, &ClickLabel::clicked, this, [this] { runGuarded([this] { m_signIn->idStateClick(); }); });
    connect(actGroupSend, &QAction::triggered, this,
            [this] { runGuarded([this] { m_groupSend->actGroupSendExecute(); }); });
    connect(PingTimer, &QTimer::timeout, this, [this] { runGuarded([this] { m_signIn->PingTimerTimer(); }); });
    connect(actHelp, &QAction::triggered, this, [this] { runGuarded([this] { actHelpExecute(); }); });
    connect(actMoney, &QAction::triggered, this, [this] { runGuarded([this] { actMoneyExecute(); }); });
    connect(spSkinStatusPanel1, &ClickLabel::clicked, this, [this] { runGuarded([this] { actMoneyExecute(); }); });
    connect(actOption, &QAction::triggered, this, [this] { runGuarded([this] { actOptionExecute(); }); });
    connect(actAbout, &QAction::triggered, this, [this] { runGuarded([this] { actAboutExecute(); }); });
    connect(actSendText, &QAction::triggered, this, [this] { runGuarded([this] { actSendTextExecute(); }); });
    connect(TVuserlist, &QTreeWidget::itemDoubleClicked, this,
            [this] { runGuarded([this] { actSendTextExecute(); }); });
    connect(TVuserlist, &ContactTree::enterPressed, this, [this] { runGuarded([this] { actSendTextExecute(); }); });
    connect(new QShortcut(Qt::Key_F6, this), &QShortcut::activated, this, [this] { switchPane(true); });
    connect(new QShortcut(Qt::SHIFT | Qt::Key_F6, this), &QShortcut::activated, this, [this] { switchPane(false); });
}

void TMainForm::switchPane(bool forward)
{
    // A status part with nothing to say is passed over.
    QList<QWidget *> panes{TVuserlist};
    for (ClickLabel *part : {idState, spSkinStatusPanel1}) {
        if (part->isVisible() && !part->text().isEmpty())
            panes.append(part);
    }
    qsizetype at = panes.indexOf(focusWidget());
    if (at < 0)
        at = forward ? panes.size() - 1 : 0;
    const qsizetype step = forward ? 1 : panes.size() - 1;
    panes.at((at + step) % panes.size())->setFocus(Qt::ShortcutFocusReason);
}

std::optional<QString> TMainForm::unusableServerNotice() const
{
    for (const QString &key : {u"MessagingServer"_s, u"MessagingPort"_s}) {
        if (const auto problem = m_installation.problem(key))
            return InstallationSettings::notice(*problem);
    }
    return std::nullopt;
}

void TMainForm::refuseUnusable(const QString &key) const
{
    if (const auto problem = m_installation.problem(key))
        throw std::runtime_error(InstallationSettings::notice(*problem).toStdString());
}

void TMainForm::WebTextMessage(quint32 kind, const QByteArray &text)
{
    if (kind == CopyData::webText)
        DeliverWebText(text);
    else if (kind == CopyData::ringTone && m_options)
        m_options->setRingTone(text);
    else if (kind == CopyData::showWindow)
        showInFront(WindowActivation::decode(text));
}

void TMainForm::DeliverWebText(const QByteArray &text)
{
    ::DeliverWebText(text, m_webTextInputs);
}

void TMainForm::actHelpExecute()
{
    m_web->actHelpExecute();
}

void TMainForm::actMoneyExecute()
{
    m_web->actMoneyExecute();
}

void TMainForm::actOptionExecute()
{
    const bool accepted = TOptionForm::actOptionExecute(this, m_options, m_settings,
                                                        {WindowsMediaPlayer1, m_installation.webHost, m_web.get()});
    // The choice to start at login takes effect now, not at the exit, which
    // may never come the ordinary way.
    if (accepted) {
        m_store->SaveAutorun(m_settings);
        reportSettingsWriteFailure();
    }
    applyHistorySetting();
}

void TMainForm::createHistory()
{
    m_history = std::make_unique<ConversationHistory>(HistoryStore::defaultPath());
    // Said once and not waited for: messaging goes on without the history.
    m_history->reportFailure = [this](const QString &notice) { Dialogs::notice(this, Dialogs::Icon::Warning, notice); };
    m_historySearch = new HistorySearch({[this] { return m_history->store(); }, [this] { return Connection->Userid; },
                                         [this](const QByteArray &contactKey, qint64 id) {
                                             return m_conversations->openAtHistoryEntry(contactKey, id);
                                         }},
                                        centralWidget());
    m_historySearch->hide();
    // Above the logo panel, below the tree.
    static_cast<QVBoxLayout *>(centralWidget()->layout())->insertWidget(2, m_historySearch);
    m_contactOps->setContactDeleted([this](const QByteArray &userPort) { askToDeleteHistory(userPort); });
}

void TMainForm::applyHistorySetting()
{
    m_history->apply(m_settings.keepHistory, m_settings.historyMonths);
    m_historySearch->setVisible(m_settings.keepHistory);
}

void TMainForm::askToDeleteHistory(const QByteArray &userPort)
{
    HistoryStore *store = m_history->store();
    if (!store || !store->hasEntries(Connection->Userid, userPort))
        return;
    const QByteArray userid = Connection->Userid;
    if (Dialogs::message(this, Dialogs::Icon::Question, u"이 대화상대와 나눈 대화 기록도 지울까요?"_s,
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The box ran an event loop: the history may have been switched off meanwhile.
    if (HistoryStore *open = m_history->store())
        open->removeConversation(userid, userPort);
    m_history->reportFailures();
}

void TMainForm::actAboutExecute()
{
    TAboutForm::actAboutExecute(this, QUrl(m_installation.webHost + u"/"_s), ClientVersion);
}

void TMainForm::clearContacts()
{
    TVuserlist->ClearContactTree();
    // Requests and answers belong to one connection.
    m_contactLists->reset();
    m_contactOps->forgetRequests();
}

void TMainForm::createConnection()
{
    Connection = new TBRV(this);
    Connection->OnConnect = TNotifyEvent::of(this, &TMainForm::ConnectionConnect);
    Connection->OnLogin_Ok = TAckEvent::of(this, &TMainForm::ConnectionLogin_Ok);
    Connection->OnLogin_NotOk = TLineEvent::of(this, &TMainForm::ConnectionLogin_NotOk);
    Connection->OnDisconnect = TNotifyEvent::of(this, &TMainForm::ConnectionDisconnect);
    Connection->OnThreadDisconnect = TNotifyEvent::of(this, &TMainForm::ConnectionThreadDisconnect);
    Connection->OnShutOut = TLineEvent::of(this, &TMainForm::ConnectionShutOut);
    Connection->OnActiveGroupList = TLineEvent::of(this, &TMainForm::ConnectionActiveGroupList);
    Connection->OnActiveList = TLineEvent::of(this, &TMainForm::ConnectionActiveList);
    Connection->OnCheckMoney = TLineEvent::of(this, &TMainForm::ConnectionCheckMoney);
    Connection->OnMessage = TLineEvent::of(this, &TMainForm::ConnectionMessage);
    Connection->OnActiveMessage = TLineEvent::of(this, &TMainForm::ConnectionActiveMessage);
    Connection->OnGroupAdd = TLineEvent::of(this, &TMainForm::ConnectionGroupAdd);
    Connection->OnUserAdd = TLineEvent::of(this, &TMainForm::ConnectionUserAdd);
}

void TMainForm::FormDestroy()
{
    // The web engine's profile must not go while one of its pages lives.
    WebWindows::closeAll();
    m_web.reset(); // then the embedded web windows

    if (Connection->State != Disconnected) {
        try {
            Connection->Disconnect();
        } catch (const std::exception &) {
            // The connection is closed all the same; at exit there is no one to tell.
        }
    }
    delete Connection;
    Connection = nullptr;
    m_contactOps.reset();
    m_contactLists.reset();
    m_groupSend.reset();
    m_signIn.reset();
    m_conversations.reset();

    // Also withdraws what was published at start.
    runGuarded([this] { m_store->SaveSettings(m_settings, *this); });
    reportSettingsWriteFailure();
}

void TMainForm::reportSettingsWriteFailure()
{
    // Once a run: the user can do nothing more about it mid-session.
    if (const std::optional<QString> notice = m_store->writeFailureNotice())
        Dialogs::message(this, Dialogs::Icon::Critical, *notice);
}

// Every component carries its own name, so tests and tools find it by name.
void TMainForm::nameObjects()
{
    setObjectName(u"TMainForm"_s);
    const std::pair<QObject *, QString> components[] = {
        {TVuserlist, u"TVuserlist"_s},
        {idState, u"idState"_s},
        {spSkinStatusPanel1, u"spSkinStatusPanel1"_s},
        {Logopanel, u"Logopanel"_s},
        {Image1, u"Image1"_s},
        {menuBar(), u"MainMenu1"_s},
        {contactsMenu, u"contactsMenu"_s},
        {spGroup, u"spGroup"_s},
        {spUser, u"spUser"_s},
        {spTray, u"spTray"_s},
        {spTrayIcon1, u"spTrayIcon1"_s},
        {PingTimer, u"PingTimer"_s},
        {WindowsMediaPlayer1, u"WindowsMediaPlayer1"_s},
        {Connection, u"Connection"_s},
    };
    for (const auto &[component, name] : components)
        component->setObjectName(name);
}

const QList<TSessionForm *> &TMainForm::SessionList() const
{
    return m_conversations->SessionList();
}

TSessionForm *TMainForm::FindSession(const QByteArray &Port) const
{
    return m_conversations->FindSession(Port);
}

void TMainForm::actSendTextExecute()
{
    m_conversations->actSendTextExecute();
}

void TMainForm::createActions()
{
    const struct
    {
        QAction *TMainForm::*action;
        QString name;
        QString caption;
    } actions[] = {
        {&TMainForm::actLogin, u"actLogin"_s, u"로그인(&I)"_s},
        {&TMainForm::actLogout, u"actLogout"_s, u"로그아웃(&N)"_s},
        {&TMainForm::actClose, u"actClose"_s, u"닫기(&C)"_s},
        {&TMainForm::actAddUser, u"actAddUser"_s, u"대화상대 추가(&A)"_s},
        {&TMainForm::actNewGroup, u"actNewGroup"_s, u"새 그룹 만들기(&N)"_s},
        {&TMainForm::actMoney, u"actMoney"_s, u"충전하기(&M)"_s},
        {&TMainForm::actHelp, u"actHelp"_s, u"도움말(&H)"_s},
        {&TMainForm::actMemberInfo, u"actMemberInfo"_s, u"대화상대 등록정보(&R)"_s},
        {&TMainForm::actGroupSend, u"actGroupSend"_s, u"그룹전송(&G)"_s},
        {&TMainForm::actRenameGroup, u"actRenameGroup"_s, u"그룹이름 바꾸기(&R)"_s},
        {&TMainForm::actDeleteGroup, u"actDeleteGroup"_s, u"그룹 삭제(&D)"_s},
        {&TMainForm::actSendText, u"actSendText"_s, u"메시지 보내기(&S)"_s},
        {&TMainForm::actDeleteUser, u"actDeleteUser"_s, u"대화상대 삭제(&D)"_s},
        {&TMainForm::actOption, u"actOption"_s, u"옵션(&O)"_s},
        {&TMainForm::actExit, u"actExit"_s, u"종료(&X)"_s},
        {&TMainForm::actRestore, u"actRestore"_s, u"Brastovel 열기(&O)"_s},
        {&TMainForm::actAbout, u"actAbout"_s, u"Brastovel에 대하여...(&A)"_s},
        {&TMainForm::actMuteUser, u"actMuteUser"_s, u"알림 끄기(&M)"_s},
    };
    for (const auto &entry : actions) {
        this->*entry.action = new QAction(entry.caption, this);
        (this->*entry.action)->setObjectName(entry.name);
    }

    connect(actClose, &QAction::triggered, this, &TMainForm::actCloseExecute);
    connect(actRestore, &QAction::triggered, this, &TMainForm::actRestoreExecute);
    connect(actExit, &QAction::triggered, this, &TMainForm::actExitExecute);
}

void TMainForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(u"파일(&F)"_s);
    file->addActions({actLogin, actLogout});
    file->addSeparator();
    file->addActions({actMoney, actOption});
    file->addSeparator();
    file->addAction(actExit);

    contactsMenu = menuBar()->addMenu(u"대화상대(&C)"_s);
    miSend = MenuItem::add(contactsMenu, actSendText, u"miSend"_s);
    contactsMenu->addSeparator()->setObjectName(u"N10"_s);
    A1 = MenuItem::add(contactsMenu, actAddUser, u"A1"_s);
    miMemberInfo = MenuItem::add(contactsMenu, actMemberInfo, u"miMemberInfo"_s);
    miDeleteUser = MenuItem::add(contactsMenu, actDeleteUser, u"miDeleteUser"_s);
    contactsMenu->addSeparator()->setObjectName(u"N4"_s);
    N6 = MenuItem::add(contactsMenu, actNewGroup, u"N6"_s);
    miRenameGroup = MenuItem::add(contactsMenu, actRenameGroup, u"miRenameGroup"_s);
    miDeleteGroup = MenuItem::add(contactsMenu, actDeleteGroup, u"miDeleteGroup"_s);

    menuBar()->addMenu(u"그룹전송(&M)"_s)->addAction(actGroupSend);

    QMenu *help = menuBar()->addMenu(u"도움말(&H)"_s);
    help->addAction(actHelp);
    help->addSeparator();
    help->addAction(actAbout);

    spGroup = new QMenu(this);
    spGroup->addAction(actNewGroup);
    spGroup->addSeparator();
    spGroup->addActions({actRenameGroup, actDeleteGroup});

    spUser = new QMenu(this);
    spUser->addAction(actSendText);
    spUser->addSeparator();
    spUser->addActions({actMemberInfo, actAddUser, actDeleteUser});
    spUser->addSeparator();
    spUser->addAction(actMuteUser);

    spTray = new QMenu(this);
    spTray->addAction(actRestore);
    spTray->addSeparator();
    spTray->addAction(actExit);
}

void TMainForm::createClientArea()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    idState = new ClickLabel(u"로그인 하십시오."_s, central);
    QFont bold = idState->font();
    bold.setBold(true);
    idState->setFont(bold);
    idState->setCursor(Qt::PointingHandCursor);
    idState->setWordWrap(true); // the longer notices of a lost connection keep the window's width
    idState->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(idState);

    TVuserlist = new ContactTree(TreeLock, central);
    layout->addWidget(TVuserlist, 1);

    Logopanel = new QWidget(central);
    Logopanel->setFixedHeight(49);
    Logopanel->setAutoFillBackground(true);
    QPalette white = Logopanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    Logopanel->setPalette(white);
    auto *logoLayout = new QHBoxLayout(Logopanel);
    Image1 = new QLabel(Logopanel);
    Image1->setPixmap(windowIcon().pixmap(32, 32));
    logoLayout->addWidget(Image1, 0, Qt::AlignCenter);
    layout->addWidget(Logopanel);
    setCentralWidget(central);

    spSkinStatusPanel1 = new ClickLabel(this);
    spSkinStatusPanel1->setCursor(Qt::PointingHandCursor);
    statusBar()->addWidget(spSkinStatusPanel1);

    PingTimer = new QTimer(this);
    PingTimer->setInterval(5000);
}

void TMainForm::createTrayIcon()
{
    spTrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    spTrayIcon1->setToolTip(u"Brastovel"_s);
    spTrayIcon1->setContextMenu(spTray);
    connect(spTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            trayActivated({});
    });
    // For a status-notifier host that comes after the start, which Qt's icon
    // never reaches; the bus is asked once the window is up.
    m_lateTray = new StatusNotifierItem(windowIcon(), *spTray, this);
    connect(m_lateTray, &StatusNotifierItem::activated, this, &TMainForm::trayActivated);
    m_tray = new TrayPresence(
        *spTrayIcon1, [this] { return m_trayAvailable(); }, m_lateTray, this);
    // A tray that goes takes the way back with it: a window hidden there returns.
    connect(m_tray, &TrayPresence::changed, this, [this](bool shown) {
        if (!shown && !Quitting && isHidden())
            showMinimized();
    });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (Quitting) {
        event->accept();
        return;
    }
    event->ignore();
    minimizeToTray();
}

void TMainForm::minimizeToTray()
{
    // Without a tray the window is minimized instead, so it stays reachable.
    if (m_tray->check())
        hide();
    else
        showMinimized();
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimizing goes to the tray where there is one; hidden once the state
    // change is over, as the window system expects.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray->check())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void TMainForm::actCloseExecute()
{
    minimizeToTray();
}

void TMainForm::actRestoreExecute()
{
    showInFront();
}

void TMainForm::trayActivated(const WindowActivation::Tokens &tokens)
{
    // The icon names unread arrivals: a click opens the oldest of them.
    if (!m_conversations->openOldestUnread([&tokens](QWidget &window) { WindowActivation::activate(window, tokens); }))
        showInFront(tokens);
}

QString TMainForm::trayToolTip() const
{
    const QList<TSessionForm *> &unread = m_conversations->unread();
    if (unread.isEmpty())
        return u"Brastovel"_s;
    int texts = 0;
    QStringList senders;
    for (const TSessionForm *session : unread) {
        texts += session->unreadCount();
        if (senders.size() < maxTooltipSenders)
            senders.append(Cp949::decodeLenient(session->LGN.NickName));
    }
    QString names = senders.join(u", "_s);
    if (unread.size() > senders.size())
        names += u" 외 %1명"_s.arg(unread.size() - senders.size());
    return u"Brastovel - 새 메시지 %1개: %2"_s.arg(texts).arg(names);
}

void TMainForm::showInFront(const WindowActivation::Tokens &tokens)
{
    // Restored to what it was before minimizing, maximized included.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    WindowActivation::activate(*this, tokens);
    // A desktop that keeps focus from programs started earlier still marks
    // the window as wanting attention; alert() does nothing once it is active.
    QTimer::singleShot(urgencyDelayMs, this, [this] { QApplication::alert(this); });
}

void TMainForm::actExitExecute()
{
    Quitting = false;
    if (Dialogs::message(this, Dialogs::Icon::Information, u"Brastovel을 종료 하시겠습니까?"_s,
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    endProgram();
}

void TMainForm::endProgram()
{
    Quitting = true;
    close();
    // Every loop: the main one, or the start-up waits before it runs.
    QCoreApplication::exit(0);
}

// Server events: a failure goes back to the receive thread, which ends the
// connection.
void TMainForm::ConnectionConnect(QObject *)
{
    m_signIn->ConnectionConnect();
}

void TMainForm::ConnectionLogin_Ok(const QByteArray &, const QByteArray &Request)
{
    if (!m_groupSend->ConnectionLogin_Ok(Request))
        m_signIn->ConnectionLogin_Ok(Request);
}

void TMainForm::ConnectionLogin_NotOk(const QByteArray &Line)
{
    m_signIn->ConnectionLogin_NotOk(Line);
}

void TMainForm::ConnectionDisconnect(QObject *)
{
    m_signIn->ConnectionDisconnect();
}

// On the receive thread, which has closed the broken connection: shown and
// mended on the UI thread.
void TMainForm::ConnectionThreadDisconnect(QObject *)
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_signIn)
                m_signIn->connectionLost();
        },
        Qt::QueuedConnection);
}

void TMainForm::ConnectionShutOut(const QByteArray &)
{
    m_signIn->ConnectionShutOut();
}

void TMainForm::ConnectionActiveGroupList(const QByteArray &Line)
{
    m_contactLists->ConnectionActiveGroupList(Line);
}

void TMainForm::ConnectionActiveList(const QByteArray &Line)
{
    m_contactLists->ConnectionActiveList(Line);
}

void TMainForm::ConnectionCheckMoney(const QByteArray &Line)
{
    m_signIn->ConnectionCheckMoney(Line);
}

void TMainForm::ConnectionGroupAdd(const QByteArray &Line)
{
    m_contactOps->ConnectionGroupAdd(Line);
}

void TMainForm::ConnectionUserAdd(const QByteArray &Line)
{
    m_contactOps->ConnectionUserAdd(Line);
}

void TMainForm::ConnectionMessage(const QByteArray &Line)
{
    m_conversations->ConnectionMessage(Line);
}

void TMainForm::ConnectionActiveMessage(const QByteArray &Line)
{
    m_conversations->ConnectionActiveMessage(Line);
}
