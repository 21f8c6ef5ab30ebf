#pragma once

#include "client/messaging/BoundMethod.h"
#include "client/messaging/SocketError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class ConnectAttempt;
class TBRVListenThread;
class TcpClient;

enum TBRVState : quint8 { Disconnected = 0, LoggingIn = 1, LoggedIn = 2 };

// The messaging server's port.

// The connection to the messaging server. Turns every server line into one
// event; all events except OnConnect, OnDisconnect and OnThreadDisconnect run
// on the UI thread while the receive thread waits, so handlers read the line
// from Msg one at a time, in arrival order. Everything but ProcessLine and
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
    QByteArray Msg; // the whole line whose event is being handled
    QByteArray CmdType; // the request an "R:ak" acknowledges
    QByteArray AddGroupName;
    QByteArray AddNation;
    QByteArray AddPreNum;
    QByteArray AddNumber;
    QByteArray AddVtNumber;
    QByteArray AddNickName;
    qint32 CashCount = 0;

    TNotifyEvent OnConnect;          // on the thread that called Connect
    TNotifyEvent OnDisconnect;       // on the UI thread, last step of every Disconnect
    TNotifyEvent OnThreadDisconnect; // on the receive thread, after a read error
    TNotifyEvent OnPing;             // never raised
    TEventProc OnExpire;             // never raised
    TEventProc OnMessage;
    TEventProc OnActiveMessage;
    TEventProc OnLogin_Ok;
    TEventProc OnLogin_NotOk;
    TEventProc OnShutOut;
    TEventProc OnActiveGroupList;
    TEventProc OnActiveList;
    TEventProc OnCheckMoney;
    TEventProc OnGroupAdd;
    TEventProc OnUserAdd;

    // Shared with the receive thread. The sign-in handlers move State to
    // LoggedIn; the keep-alive timer counts MissedPings up, a "ping" resets it.
    std::atomic<TBRVState> State{Disconnected};
    std::atomic<qint32> MissedPings{0};

    // Opens the connection to Host:Port and raises OnConnect; false, with
    // nothing raised, when not Disconnected or the server cannot be reached.
    // The UI keeps running while it waits.
    bool Connect();
    // Ends the connection, if any, with "LX:" and always raises OnDisconnect.
    // A failed "LX:" is thrown after OnDisconnect.
    void Disconnect();
    // Writes Text and CR LF as one write; throws SocketError on failure.
    void SendLine(const QByteArray &Text);

    // Receive thread: recognise one line and act on it.
    void ProcessLine(TBRVListenThread &Thread, const QByteArray &Line);
    void AnswerPing(TBRVListenThread &Thread);

private:
    void ShutOut(TBRVListenThread &Thread, const QByteArray &Line);
    void Raise(TBRVListenThread &Thread, TEventProc TBRV::*Event, const QByteArray &Line);
    void RetireListenThread();

    std::shared_ptr<TcpClient> Client;
    TBRVListenThread *ListenThread = nullptr;
    // The current thread and stopped ones that may still be in their last read.
    std::vector<std::unique_ptr<TBRVListenThread>> Threads;
    ConnectAttempt *PendingConnect = nullptr;
};
