#pragma once

#include "client/messaging/BoundMethod.h"
#include "client/messaging/SocketError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class ConnectAttempt;
class TBRVListenThread;
class TcpClient;

enum TBRVState : quint8 { Disconnected = 0, LoggingIn = 1, LoggedIn = 2 };

// A value shared by the UI thread and the receive thread that every class may
// read and only Owner changes, through methods that say why.
template <typename T, typename Owner>
class SharedReadOnly
{
public:
    operator T() const { return m_value.load(); }
    T load() const { return m_value.load(); }

private:
    friend Owner;
    explicit SharedReadOnly(T value)
        : m_value(value)
    {
    }
    SharedReadOnly &operator=(T value)
    {
        m_value = value;
        return *this;
    }
    T operator++() { return ++m_value; }

    std::atomic<T> m_value;
};

// The connection to the messaging server. Turns every server line into one
// event; all events except OnConnect, OnDisconnect and OnThreadDisconnect run
// on the UI thread while the receive thread waits, one at a time, in arrival
// order. Each handler gets its line (and an acknowledgement the request it
// answers) as arguments: a box it opens runs a nested event loop, in which a
// later line may overwrite Msg and CmdType. Everything but ProcessLine and
// AnswerPing is called on the UI thread.
class TBRV : public QObject
{
public:
    explicit TBRV(QObject *Owner);
    // Closes the connection without "LX:" and waits for stopped receive
    // threads. Never called from inside an event handler.
    ~TBRV() override;

    QString Host;
    qint32 Port = 0;
    QByteArray Userid;
    QByteArray Password;
    QByteArray MacAddr;
    QByteArray Expireing;
    QByteArray Msg;     // the whole line whose event was raised last
    QByteArray CmdType; // the request an "R:ak" acknowledges
    QByteArray AddGroupName;
    QByteArray AddNation;
    QByteArray AddPreNum;
    QByteArray AddNumber;
    QByteArray AddVtNumber;
    QByteArray AddNickName;
    qint32 CashCount = 0;
    // Whether an "RV:" has set CashCount since this connection signed in;
    // until then CashCount may be a stale count of an earlier session.
    bool cashCountReported = false;

    TNotifyEvent OnConnect;          // on the thread that called Connect
    TNotifyEvent OnDisconnect;       // on the UI thread, last step of every Disconnect
    TNotifyEvent OnThreadDisconnect; // on the receive thread, after a read error
    TNotifyEvent OnPing;             // never raised
    TEventProc OnExpire;             // never raised
    TLineEvent OnMessage;
    TLineEvent OnActiveMessage;
    TAckEvent OnLogin_Ok; // the line and CmdType as it was when the line arrived
    TLineEvent OnLogin_NotOk;
    TLineEvent OnShutOut;
    TLineEvent OnActiveGroupList;
    TLineEvent OnActiveList;
    TLineEvent OnCheckMoney;
    TLineEvent OnGroupAdd;
    TLineEvent OnUserAdd;

    // Shared with the receive thread.
    SharedReadOnly<TBRVState, TBRV> State{Disconnected};
    SharedReadOnly<qint32, TBRV> MissedPings{0};

    // The contact list is complete: the connection counts as signed in and
    // the keep-alive count starts again.
    void markSignedIn();
    // A keep-alive tick without a "ping": counts it and returns the count.
    // Not counted while a handler of this connection's events waits for the
    // user, since the receive thread it holds cannot see the pings.
    qint32 countMissedPing();

    // How long a connect may wait before it counts as unreachable, and how
    // long one line may take to go out before the write counts as failed.
    void setTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds write);

    // Opens the connection to Host:Port and raises OnConnect; false, with
    // nothing raised, when not Disconnected or the server cannot be reached.
    // The UI keeps running while it waits.
    bool Connect();
    // Whether the last Connect failed because the server could not be
    // reached (not because it was abandoned or a connection was under way).
    bool serverUnreachable() const { return m_unreachable; }
    // Ends the connection, if any, with "LX:" and always raises OnDisconnect.
    // A failed "LX:" is thrown after OnDisconnect.
    void Disconnect();
    // Ends a connection that failed (a write, the keep-alive) as Disconnect
    // does, but keeps a failed "LX:" to itself; while OnDisconnect runs,
    // endedByFailure() is true, so its handlers can tell it from a sign-out.
    void disconnectFailed();
    bool endedByFailure() const { return m_endingByFailure; }
    // Writes Text and CR LF as one write; throws SocketError on failure.
    void SendLine(const QByteArray &Text);
    // Sends a line; a failed send ends the connection as failed
    // (disconnectFailed), shows nothing and gives false.
    bool sendOrDisconnect(const QByteArray &line);

    // Receive thread: recognise one line and act on it.
    void ProcessLine(TBRVListenThread &Thread, const QByteArray &Line);
    void AnswerPing(TBRVListenThread &Thread);

private:
    friend class TBRVListenThread; // ends the connection on a read error

    void shutOut(TBRVListenThread &Thread, const QByteArray &Line);
    void raise(TBRVListenThread &Thread, TLineEvent TBRV::*Event, const QByteArray &Line);
    void raiseAcknowledgement(TBRVListenThread &Thread, const QByteArray &Line);
    void retireListenThread();
    void connectionBroken() { State = Disconnected; }

    std::shared_ptr<TcpClient> Client;
    TBRVListenThread *ListenThread = nullptr;
    // The current thread and stopped ones that may still be in their last read.
    std::vector<std::unique_ptr<TBRVListenThread>> m_threads;
    ConnectAttempt *m_pendingConnect = nullptr;
    std::chrono::milliseconds m_connectTimeLimit{30000};
    std::chrono::milliseconds m_writeTimeLimit{10000};
    bool m_unreachable = false;
    bool m_endingByFailure = false;
};
