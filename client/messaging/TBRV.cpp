#include "client/messaging/TBRV.h"

#include "client/messaging/ConnectAttempt.h"
#include "client/messaging/LineKind.h"
#include "client/messaging/TBRVListenThread.h"
#include "client/messaging/TcpClient.h"

#include <QPointer>
#include <algorithm>

namespace {

TEventProc TBRV::*eventFor(LineKind kind)
{
    switch (kind) {
    case LineKind::Login_Ok:
        return &TBRV::OnLogin_Ok;
    case LineKind::Login_NotOk:
        return &TBRV::OnLogin_NotOk;
    case LineKind::ActiveGroupList:
        return &TBRV::OnActiveGroupList;
    case LineKind::ActiveList:
        return &TBRV::OnActiveList;
    case LineKind::CheckMoney:
        return &TBRV::OnCheckMoney;
    case LineKind::Message:
        return &TBRV::OnMessage;
    case LineKind::GroupAdd:
        return &TBRV::OnGroupAdd;
    case LineKind::UserAdd:
        return &TBRV::OnUserAdd;
    case LineKind::ActiveMessage:
        return &TBRV::OnActiveMessage;
    case LineKind::Unknown:
    case LineKind::Ping:
    case LineKind::ShutOut:
        break;
    }
    return nullptr;
}

} // namespace

TBRV::TBRV(QObject *Owner)
    : QObject(Owner)
{
}

TBRV::~TBRV()
{
    if (PendingConnect)
        PendingConnect->abort();
    for (const auto &thread : Threads)
        thread->Terminate();
    if (Client)
        Client->close();
    Threads.clear(); // waits for each thread's end
}

bool TBRV::Connect()
{
    if (State != Disconnected)
        return false;
    RetireListenThread();
    State = LoggingIn;

    auto client = std::make_shared<TcpClient>();
    Client = client;
    // The UI runs while the connect waits: a Disconnect abandons the
    // attempt, and even this component may be freed meanwhile.
    QPointer<TBRV> alive(this);
    ConnectAttempt attempt;
    PendingConnect = &attempt;
    bool opened = true;
    try {
        attempt.run(*client, Host, Port);
    } catch (...) {
        opened = false;
    }
    if (!alive)
        return false;
    PendingConnect = nullptr;
    if (!opened) {
        client->close();
        if (Client == client) // not already replaced by a newer Connect
            State = Disconnected;
        return false;
    }

    try {
        Threads.push_back(std::make_unique<TBRVListenThread>(this, client));
        ListenThread = Threads.back().get();
        ListenThread->Start();
        if (OnConnect)
            OnConnect(this);
    } catch (...) {
        RetireListenThread();
        State = Disconnected;
        return false;
    }
    return true;
}

void TBRV::Disconnect()
{
    std::exception_ptr failure;
    if (PendingConnect) {
        PendingConnect->abort(); // Connect returns false; nothing was sent yet
    } else if (State != Disconnected) {
        if (ListenThread) {
            ListenThread->Terminate();
            ListenThread = nullptr;
        }
        try {
            SendLine(QByteArrayLiteral("LX:"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (Client)
            Client->close();
    }
    State = Disconnected;
    if (OnDisconnect)
        OnDisconnect(this);
    if (failure)
        std::rethrow_exception(failure);
}

void TBRV::SendLine(const QByteArray &Text)
{
    if (!Client)
        throw SocketError("not connected");
    Client->sendLine(Text);
}

void TBRV::ProcessLine(TBRVListenThread &Thread, const QByteArray &Line)
{
    const LineKind kind = recognizeLine(Line);
    switch (kind) {
    case LineKind::Unknown:
        return;
    case LineKind::Ping:
        AnswerPing(Thread);
        return;
    case LineKind::ShutOut:
        ShutOut(Thread, Line);
        return;
    default:
        Raise(Thread, eventFor(kind), Line);
        return;
    }
}

void TBRV::AnswerPing(TBRVListenThread &Thread)
{
    if (State == LoggedIn) {
        try {
            Thread.Client().sendLine(QByteArrayLiteral("pong"));
        } catch (const SocketError &) {
            // Disconnect raises OnDisconnect, whose handlers touch the window.
            Thread.Synchronize([this] { Disconnect(); });
            return;
        }
    }
    Thread.UnlessTerminated([this] { MissedPings = 0; });
}

void TBRV::ShutOut(TBRVListenThread &Thread, const QByteArray &Line)
{
    if (State == LoggedIn) {
        Thread.EndAfterLine();
        try {
            Thread.Client().sendLine(QByteArrayLiteral("LY:"));
        } catch (const SocketError &) {
            // The connection is closed below all the same.
        }
        Thread.Client().close();
    }
    // While signing in the connection stays open and later lines are read.
    Thread.UnlessTerminated([this] { State = Disconnected; });
    Raise(Thread, &TBRV::OnShutOut, Line);
}

void TBRV::Raise(TBRVListenThread &Thread, TEventProc TBRV::*Event, const QByteArray &Line)
{
    // The binding is looked at on the UI thread, where it is made.
    Thread.Synchronize([this, Event, Line] {
        if (!(this->*Event))
            return;
        Msg = Line;
        (this->*Event)();
    });
}

void TBRV::RetireListenThread()
{
    if (ListenThread) {
        ListenThread->Terminate();
        ListenThread = nullptr;
    }
    // An earlier connection still open (shut out while signing in) ends with its thread.
    if (Client)
        Client->close();
    Threads.erase(std::remove_if(Threads.begin(), Threads.end(),
                                 [](const auto &thread) { return thread->Finished(); }),
                  Threads.end());
}
