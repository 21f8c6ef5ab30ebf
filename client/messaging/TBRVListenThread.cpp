#include "client/messaging/TBRVListenThread.h"

#include "client/messaging/LineFramer.h"
#include "client/messaging/TBRV.h"
#include "client/messaging/TcpClient.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The read wait only bounds how long a stop request goes unseen.
constexpr int readWaitMs = 100;
constexpr qsizetype receiveChunk = 64 * 1024;
// How long the UI thread waits for a line that the receive thread already
// holds, and how long it goes on handling lines before it returns to its
// other events.
constexpr auto nextLineWait = std::chrono::microseconds(200);
constexpr auto batchTime = std::chrono::milliseconds(10);

// A waiting side polls this long before it sleeps: a thread woken from sleep
// takes far longer to run again than a line takes to handle.
constexpr auto spinTime = std::chrono::microseconds(50);

// Polls pred under lock, letting the other thread in between, until it holds
// or until the deadline; true when it holds.
template <typename Pred>
bool pollUntil(std::unique_lock<std::mutex> &lock, std::chrono::steady_clock::time_point deadline, Pred pred)
{
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    return true;
}

QEvent::Type handoverEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

TBRVListenThread::TBRVListenThread(TBRV *Owner, std::shared_ptr<TcpClient> Client)
    : Owner(Owner)
    , m_client(std::move(Client))
{
}

TBRVListenThread::~TBRVListenThread()
{
    Terminate();
    if (m_thread.joinable())
        m_thread.join();
}

void TBRVListenThread::Start()
{
    m_thread = std::thread([this] { Execute(); });
}

void TBRVListenThread::Terminate()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_terminated = true;
    m_wake.notify_all();
}

void TBRVListenThread::Execute()
{
    LineFramer framer;
    std::vector<char> buffer(receiveChunk);
    try {
        while (!Terminated() && !m_ending) {
            if (std::optional<QByteArray> line = framer.takeLine()) {
                // Only then is the UI thread to wait for the next hand-over.
                m_lineFollows = framer.holdsLine() || m_client->waitReadable(0);
                Line = std::move(*line);
                Owner->ProcessLine(*this, Line);
            } else if (m_client->waitReadable(readWaitMs)) {
                const qsizetype got = m_client->receive(buffer.data(), receiveChunk);
                framer.append(QByteArrayView(buffer.data(), got));
            }
        }
    } catch (...) {
        readError();
    }
    m_finished = true;
}

void TBRVListenThread::readError()
{
    if (Terminated())
        return; // the connection was ended on the UI thread, which closed it
    m_client->close();
    if (unlessTerminated([this] { Owner->connectionBroken(); }) && Owner->OnThreadDisconnect)
        Owner->OnThreadDisconnect(Owner);
}

bool TBRVListenThread::Synchronize(std::function<void()> job)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_terminated)
        return false;
    m_job = std::move(job);
    m_jobLineFollows = m_lineFollows;
    m_handover = Handover::Posted;
    if (m_uiWaiting)
        m_wake.notify_all(); // the UI thread is still in the previous hand-over
    else
        // Posted under the lock, so the UI thread sees the job complete.
        QCoreApplication::postEvent(this, new QEvent(handoverEvent()));
    const auto handled = [this] {
        return m_handover == Handover::Done || (m_handover == Handover::Posted && m_terminated);
    };
    if (!pollUntil(lock, std::chrono::steady_clock::now() + spinTime, handled))
        m_wake.wait(lock, handled);
    const bool ran = m_handover == Handover::Done;
    m_handover = Handover::Idle;
    m_job = nullptr;
    if (std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    return ran;
}

bool TBRVListenThread::unlessTerminated(const std::function<void()> &change)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_terminated)
        return false;
    change();
    return true;
}

bool TBRVListenThread::handlerRunning()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_handover == Handover::Running;
}

bool TBRVListenThread::event(QEvent *event)
{
    // Locked before the event is looked at: it was posted under this lock.
    std::unique_lock<std::mutex> lock(m_lock);
    if (event->type() != handoverEvent()) {
        lock.unlock();
        return QObject::event(event);
    }
    // Lines that follow closely are run here too, one at a time, which saves
    // a pass through the event loop for each; the batch is kept short so the
    // window keeps painting and taking input.
    const auto batchEnd = std::chrono::steady_clock::now() + batchTime;
    while (m_handover == Handover::Posted && !m_terminated) {
        m_handover = Handover::Running;
        const std::function<void()> job = std::move(m_job);
        const bool lineFollows = m_jobLineFollows;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_handover = Handover::Done;
        m_wake.notify_all();

        // A line on its own: back to painting and input at once.
        if (!lineFollows)
            break;
        const auto waitEnd = std::min(batchEnd, std::chrono::steady_clock::now() + nextLineWait);
        m_uiWaiting = true;
        pollUntil(lock, waitEnd, [this] { return m_handover == Handover::Posted || m_terminated; });
        m_uiWaiting = false;
    }
    return true;
}
