#include "client/messaging/TBRV.h"

#include "client/messaging/ConnectAttempt.h"
#include "client/messaging/LineKind.h"
#include "client/messaging/TBRVListenThread.h"
#include "client/messaging/TcpClient.h"

#include <QPointer>
#include <algorithm>

namespace {

TLineEvent TBRV::*eventFor(LineKind kind)
{
    switch (kind) {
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
    case LineKind::Login_Ok:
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
    if (m_pendingConnect)
        m_pendingConnect->abort();
    for (const auto &thread : m_threads)
        thread->Terminate();
    if (Client)
        Client->close();
    m_threads.clear(); // waits for each thread's end
}

bool TBRV::Connect()
{
    if (State != Disconnected)
        return false;
    retireListenThread();
    State = LoggingIn;

    auto client = std::make_shared<TcpClient>(m_writeTimeLimit);
    Client = client;
    // The UI runs while the connect waits: a Disconnect abandons the
    // attempt, and even this component may be freed meanwhile.
    QPointer<TBRV> alive(this);
    ConnectAttempt attempt(m_connectTimeLimit);
    m_pendingConnect = &attempt;
    bool opened = true;
    try {
        attempt.run(*client, Host, Port);
    } catch (...) {
        opened = false;
    }
    if (!alive)
        return false;
    m_pendingConnect = nullptr;
    if (!opened) {
        client->close();
        if (Client == client) // not already replaced by a newer Connect
            State = Disconnected;
        return false;
    }

    try {
        m_threads.push_back(std::make_unique<TBRVListenThread>(this, client));
        ListenThread = m_threads.back().get();
        ListenThread->Start();
        if (OnConnect)
            OnConnect(this);
    } catch (...) {
        retireListenThread();
        State = Disconnected;
        return false;
    }
    return true;
}

void TBRV::Disconnect()
{
    std::exception_ptr failure;
    if (m_pendingConnect) {
        m_pendingConnect->abort(); // Connect returns false; nothing was sent yet
    } else if (State != Disconnected) {
        if (ListenThread) {
            ListenThread->Terminate();
            ListenThread = nullptr;
        }
        // A "pong" stuck behind a peer that stopped reading must not hold "LX:".
        if (Client)
            Client->abandonStuckWrite();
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

void TBRV::markSignedIn()
{
    State = LoggedIn;
    MissedPings = 0;
}

qint32 TBRV::countMissedPing()
{
    if (ListenThread && ListenThread->handlerRunning())
        return MissedPings;
    return ++MissedPings;
}

void TBRV::setTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds write)
{
    m_connectTimeLimit = connect;
    m_writeTimeLimit = write;
}

void TBRV::SendLine(const QByteArray &Text)
{
    if (!Client)
        throw SocketError("메시지 서버에 연결되어 있지 않습니다");
    Client->sendLine(Text);
}

bool TBRV::sendOrDisconnect(const QByteArray &line)
{
    try {
        SendLine(line);
        return true;
    } catch (const SocketError &) {
        try {
            Disconnect();
        } catch (const SocketError &) {
            // The connection is already gone; nothing is shown.
        }
        return false;
    }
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
        shutOut(Thread, Line);
        return;
    case LineKind::Login_Ok:
        raiseAcknowledgement(Thread, Line);
        return;
    default:
        raise(Thread, eventFor(kind), Line);
        return;
    }
}

void TBRV::AnswerPing(TBRVListenThread &Thread)
{
    if (State == LoggedIn) {
        try {
            Thread.client().sendLine(QByteArrayLiteral("pong"));
        } catch (const SocketError &) {
            // Disconnect raises OnDisconnect, whose handlers touch the window.
            Thread.Synchronize([this] { Disconnect(); });
            return;
        }
    }
    Thread.unlessTerminated([this] { MissedPings = 0; });
}

void TBRV::shutOut(TBRVListenThread &Thread, const QByteArray &Line)
{
    if (State == LoggedIn) {
        Thread.endAfterLine();
        try {
            Thread.client().sendLine(QByteArrayLiteral("LY:"));
        } catch (const SocketError &) {
            // The connection is closed below all the same.
        }
        Thread.client().close();
    }
    // While signing in the connection stays open and later lines are read.
    Thread.unlessTerminated([this] { State = Disconnected; });
    raise(Thread, &TBRV::OnShutOut, Line);
}

void TBRV::raise(TBRVListenThread &Thread, TLineEvent TBRV::*Event, const QByteArray &Line)
{
    // The binding is looked at on the UI thread, where it is made.
    Thread.Synchronize([this, Event, Line] {
        if (!(this->*Event))
            return;
        Msg = Line;
        (this->*Event)(Line);
    });
}

void TBRV::raiseAcknowledgement(TBRVListenThread &Thread, const QByteArray &Line)
{
    // CmdType is the UI thread's: it is read there, when the line is handled.
    Thread.Synchronize([this, Line] {
        if (!OnLogin_Ok)
            return;
        Msg = Line;
        const QByteArray request = CmdType;
        OnLogin_Ok(Line, request);
    });
}

void TBRV::retireListenThread()
{
    if (ListenThread) {
        ListenThread->Terminate();
        ListenThread = nullptr;
    }
    // An earlier connection still open (shut out while signing in) ends with its thread.
    if (Client)
        Client->close();
    m_threads.erase(
        std::remove_if(m_threads.begin(), m_threads.end(), [](const auto &thread) { return thread->Finished(); }),
        m_threads.end());
}
