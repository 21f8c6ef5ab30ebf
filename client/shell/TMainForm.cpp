#include "client/shell/TMainForm.h"

#include "client/contacts/ContactListReceiver.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/web/WebWindows.h"
#include "client/signin/SignIn.h"
#include "client/messaging/TBRV.h"
#include "client/shell/ArrivalPopup.h"
#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/ProductIcon.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/StartupUpdateCheck.h"
#include "common/RunProgram.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TMainForm::TMainForm(const QStringList &arguments, InstallationSettings installation, QWidget *parent)
    : QMainWindow(parent)
    , Installation(std::move(installation))
{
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
    setWindowTitle(QStringLiteral("Brastovel"));
    setWindowIcon(ProductIcon());
    setFont(QFont(QStringLiteral("굴림")));
    setMinimumSize(225, 300);
    resize(227, 273);
    CreateActions();
    CreateClientArea();
    CreateMenus();
    CreateTrayIcon();

    CreateConnection();
    CreateFeatures();

    // A settings file that cannot be read is reported; start-up goes on.
    runGuarded([this] {
        Store->LoadSettings(Settings, *this, *WindowsMediaPlayer1, Installation.webHost,
                            QCoreApplication::applicationPid());
    });

    SignInControl->UpdateLoginState();

    Quitting = false;
    ExeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    // A failed check is reported and skips the automatic sign-in.
    bool updating = false;
    if (!runGuarded([&] { updating = UpdateCheck->run(arguments, ExeDir); }))
        return;
    if (updating) {
        Quitting = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }

    if (Settings.AutoLogin)
        SignInControl->autoLogin();
}

void TMainForm::CreateFeatures()
{
    WindowsMediaPlayer1 = new ArrivalSoundPlayer(this);
    Store = std::make_unique<SettingsStore>(SettingsLocation::forCurrentUser(), Installation.useridKey,
                                            Installation.passwordKey);
    UpdateCheck = std::make_unique<StartupUpdateCheck>(Installation.updateHost, &RunProgram);

    SignInView view{this, idState, spSkinStatusPanel1, Logopanel, actLogin,
                    {actLogout, actAddUser, actNewGroup, actMoney, actMemberInfo, actGroupSend, actRenameGroup,
                     actDeleteGroup, actSendText, actDeleteUser},
                    PingTimer};
    SignIn::Services services{Installation.messagingServer, Installation.messagingPort, Installation.webHost,
                              [this] { ClearWindow(); },
                              [](const QUrl &url) { runGuarded([&url] { WebWindows::openPage(url); }); }};
    SignInControl = std::make_unique<SignIn>(*Connection, Settings, view, services);
    ContactLists = std::make_unique<ContactListReceiver>(
        *Connection, *TVuserlist,
        ContactListReceiver::Services{[this](const QByteArray &line) { SignInControl->sendOrDisconnect(line); },
                                      [this] { SignInControl->completeSignIn(); }});

    ConversationContext conversations{*Connection,
                                      Settings,
                                      SettingsLocation::forCurrentUser().iniPath,
                                      [this](const QByteArray &line) { return SignInControl->sendOrDisconnect(line); },
                                      actMoney,
                                      actHelp,
                                      actAbout,
                                      {[this] { WindowsMediaPlayer1->play(); }, [this] { WindowsMediaPlayer1->stop(); },
                                       &ArrivalPopup::showText},
                                      {},
                                      {}};
    Conversations = std::make_unique<ConversationController>(std::move(conversations), *TVuserlist);

    // User-interface handlers: a failure goes to the error box.
    connect(actLogin, &QAction::triggered, this, [this] { runGuarded([this] { SignInControl->actLoginExecute(); }); });
    connect(actLogout, &QAction::triggered, this,
            [this] { runGuarded([this] { SignInControl->actLogoutExecute(); }); });
    connect(idState, &ClickLabel::clicked, this, [this] { runGuarded([this] { SignInControl->idStateClick(); }); });
    connect(PingTimer, &QTimer::timeout, this, [this] { runGuarded([this] { SignInControl->PingTimerTimer(); }); });
    connect(actSendText, &QAction::triggered, this, [this] { runGuarded([this] { actSendTextExecute(); }); });
    connect(TVuserlist, &QTreeWidget::itemDoubleClicked, this,
            [this] { runGuarded([this] { actSendTextExecute(); }); });
}

void TMainForm::ClearWindow()
{
    TVuserlist->ClearContactTree();
    Conversations->destroyAll();
}

void TMainForm::CreateConnection()
{
    Connection = new TBRV(this);
    Connection->OnConnect = TNotifyEvent::of(this, &TMainForm::ConnectionConnect);
    Connection->OnLogin_Ok = TEventProc::of(this, &TMainForm::ConnectionLogin_Ok);
    Connection->OnLogin_NotOk = TEventProc::of(this, &TMainForm::ConnectionLogin_NotOk);
    Connection->OnDisconnect = TNotifyEvent::of(this, &TMainForm::ConnectionDisconnect);
    Connection->OnShutOut = TEventProc::of(this, &TMainForm::ConnectionShutOut);
    Connection->OnActiveGroupList = TEventProc::of(this, &TMainForm::ConnectionActiveGroupList);
    Connection->OnActiveList = TEventProc::of(this, &TMainForm::ConnectionActiveList);
    Connection->OnCheckMoney = TEventProc::of(this, &TMainForm::ConnectionCheckMoney);
    Connection->OnMessage = TEventProc::of(this, &TMainForm::ConnectionMessage);
    Connection->OnActiveMessage = TEventProc::of(this, &TMainForm::ConnectionActiveMessage);
    Connection->OnGroupAdd = TEventProc::of(this, &TMainForm::ConnectionGroupAdd);
    Connection->OnUserAdd = TEventProc::of(this, &TMainForm::ConnectionUserAdd);
}

void TMainForm::FormDestroy()
{
    // The embedded web window, once there is one, is freed first.

    if (Connection->State != Disconnected) {
        try {
            Connection->Disconnect();
        } catch (const std::exception &) {
            // The connection is closed all the same; at exit there is no one to tell.
        }
    }
    delete Connection;
    Connection = nullptr;
    ContactLists.reset();
    SignInControl.reset();
    Conversations.reset();

    // Also withdraws what was published at start.
    runGuarded([this] { Store->SaveSettings(Settings, *this); });
}

const QList<TSessionForm *> &TMainForm::SessionList() const
{
    return Conversations->SessionList();
}

TSessionForm *TMainForm::FindSession(const QByteArray &Port) const
{
    return Conversations->FindSession(Port);
}

void TMainForm::actSendTextExecute()
{
    Conversations->actSendTextExecute();
}

void TMainForm::CreateActions()
{
    const struct
    {
        QAction *TMainForm::*action;
        QString caption;
    } actions[] = {
        {&TMainForm::actLogin, QStringLiteral("로그인(&I)")},
        {&TMainForm::actLogout, QStringLiteral("로그아웃(&N)")},
        {&TMainForm::actClose, QStringLiteral("닫기(&C)")},
        {&TMainForm::actAddUser, QStringLiteral("대화상대 추가(&A)")},
        {&TMainForm::actNewGroup, QStringLiteral("새 그룹 만들기(&N)")},
        {&TMainForm::actMoney, QStringLiteral("충전하기(&M)")},
        {&TMainForm::actHelp, QStringLiteral("도움말(&H)")},
        {&TMainForm::actMemberInfo, QStringLiteral("대화상대 등록정보(&R)")},
        {&TMainForm::actGroupSend, QStringLiteral("그룹전송(&G)")},
        {&TMainForm::actRenameGroup, QStringLiteral("그룹이름 바꾸기(&R)")},
        {&TMainForm::actDeleteGroup, QStringLiteral("그룹 삭제(&D)")},
        {&TMainForm::actSendText, QStringLiteral("메시지 보내기(&S)")},
        {&TMainForm::actDeleteUser, QStringLiteral("대화상대 삭제(&D)")},
        {&TMainForm::actOption, QStringLiteral("옵션(&O)")},
        {&TMainForm::actExit, QStringLiteral("종료(&X)")},
        {&TMainForm::actRestore, QStringLiteral("Brastovel 열기(&O)")},
        {&TMainForm::actAbout, QStringLiteral("Brastovel에 대하여...(&A)")},
    };
    for (const auto &entry : actions)
        this->*entry.action = new QAction(entry.caption, this);

    connect(actClose, &QAction::triggered, this, &TMainForm::actCloseExecute);
    connect(actRestore, &QAction::triggered, this, &TMainForm::actRestoreExecute);
    connect(actExit, &QAction::triggered, this, &TMainForm::actExitExecute);
}

void TMainForm::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("파일(&F)"));
    file->addActions({actLogin, actLogout});
    file->addSeparator();
    file->addActions({actMoney, actOption});
    file->addSeparator();
    file->addAction(actExit);

    QMenu *contacts = menuBar()->addMenu(QStringLiteral("대화상대(&C)"));
    contacts->addAction(actSendText);
    contacts->addSeparator();
    contacts->addActions({actAddUser, actMemberInfo, actDeleteUser});
    contacts->addSeparator();
    contacts->addActions({actNewGroup, actRenameGroup, actDeleteGroup});

    menuBar()->addMenu(QStringLiteral("그룹전송(&M)"))->addAction(actGroupSend);

    QMenu *help = menuBar()->addMenu(QStringLiteral("도움말(&H)"));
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

    spTray = new QMenu(this);
    spTray->addAction(actRestore);
    spTray->addSeparator();
    spTray->addAction(actExit);
}

void TMainForm::CreateClientArea()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    idState = new ClickLabel(QStringLiteral("로그인 하십시오."), central);
    QFont bold = idState->font();
    bold.setBold(true);
    idState->setFont(bold);
    idState->setCursor(Qt::PointingHandCursor);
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
    Image1->setPixmap(ProductIcon().pixmap(32, 32));
    logoLayout->addWidget(Image1, 0, Qt::AlignCenter);
    layout->addWidget(Logopanel);
    setCentralWidget(central);

    spSkinStatusPanel1 = new ClickLabel(this);
    spSkinStatusPanel1->setCursor(Qt::PointingHandCursor);
    statusBar()->addWidget(spSkinStatusPanel1);

    PingTimer = new QTimer(this);
    PingTimer->setInterval(5000);
}

void TMainForm::CreateTrayIcon()
{
    spTrayIcon1 = new QSystemTrayIcon(ProductIcon(), this);
    spTrayIcon1->setToolTip(QStringLiteral("Brastovel"));
    spTrayIcon1->setContextMenu(spTray);
    connect(spTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            actRestoreExecute();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        spTrayIcon1->show();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (Quitting) {
        event->accept();
        return;
    }
    event->ignore();
    MinimizeToTray();
}

void TMainForm::MinimizeToTray()
{
    // Without a tray the window is minimized instead, so it stays reachable.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void TMainForm::actCloseExecute()
{
    MinimizeToTray();
}

void TMainForm::actRestoreExecute()
{
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::actExitExecute()
{
    Quitting = false;
    if (Dialogs::message(this, Dialogs::Icon::Information, QStringLiteral("Brastovel를 종료 하시겠습니까?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Quitting = true;
    close();
    QCoreApplication::exit(0);
}

// Server events: a failure goes back to the receive thread, which ends the
// connection.
void TMainForm::ConnectionConnect(QObject *)
{
    SignInControl->ConnectionConnect();
}

void TMainForm::ConnectionLogin_Ok()
{
    SignInControl->ConnectionLogin_Ok();
}

void TMainForm::ConnectionLogin_NotOk()
{
    SignInControl->ConnectionLogin_NotOk();
}

void TMainForm::ConnectionDisconnect(QObject *)
{
    SignInControl->ConnectionDisconnect();
}

void TMainForm::ConnectionShutOut()
{
    SignInControl->ConnectionShutOut();
}

void TMainForm::ConnectionActiveGroupList()
{
    ContactLists->ConnectionActiveGroupList();
}

void TMainForm::ConnectionActiveList()
{
    ContactLists->ConnectionActiveList();
}

void TMainForm::ConnectionCheckMoney()
{
    SignInControl->ConnectionCheckMoney();
}

void TMainForm::ConnectionMessage()
{
    Conversations->ConnectionMessage();
}

void TMainForm::ConnectionActiveMessage()
{
    Conversations->ConnectionActiveMessage();
}

// The handlers below come to life with group and contact operations; each is
// already bound and receives its events.
void TMainForm::ConnectionGroupAdd() {}
void TMainForm::ConnectionUserAdd() {}
