#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TBRV;
class TcpClient;

// The receive thread of one connection: reads lines from its own TcpClient
// and has its owner handle each. Work for the UI thread is handed over with
// Synchronize, which waits until the UI thread has done it. The object lives
// on the UI thread, where the hand-over runs.
//
// Once told to stop (Terminate), the thread runs no further hand-over, never
// changes the owner's state again and ends within one 100 ms read wait; so a
// stopped thread never affects a later connection, which has a TcpClient and
// a thread of its own.
class TBRVListenThread : public QObject
{
public:
    TBRVListenThread(TBRV *Owner, std::shared_ptr<TcpClient> Client);
    // Tells the thread to stop and waits for its end. Never called from a
    // hand-over it is running.
    ~TBRVListenThread() override;

    void Start();
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }
    bool Finished() const { return m_finished.load(); }

    // Receive-thread side, used while a line is handled.
    TcpClient &client() { return *m_client; }
    // Runs job on the UI thread and waits for it. False when the thread was
    // told to stop before the job ran; a failure of the job is rethrown here.
    bool Synchronize(std::function<void()> job);
    // Applies change to the owner unless the thread has been told to stop;
    // a Terminate on the UI thread cannot slip in between.
    bool unlessTerminated(const std::function<void()> &change);
    // UI thread: true while a hand-over of this thread is running, which on
    // the UI thread means inside it, in a nested event loop.
    bool handlerRunning();
    // The connection is over: stop reading after the current line.
    void endAfterLine() { m_ending = true; }

    QByteArray Line; // the line just read
    TBRV *const Owner;

protected:
    bool event(QEvent *event) override;

private:
    enum class Handover { Idle, Posted, Running, Done };

    void Execute();
    void readError();

    std::shared_ptr<TcpClient> m_client;
    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    bool m_ending = false;      // receive thread only
    bool m_lineFollows = false; // receive thread only: another line is at hand

    std::mutex m_lock;
    std::condition_variable m_wake;
    Handover m_handover = Handover::Idle;
    bool m_uiWaiting = false; // the UI thread takes the next job without an event
    std::function<void()> m_job;
    bool m_jobLineFollows = false; // the job's line has another right behind it
    std::exception_ptr m_failure;
};
