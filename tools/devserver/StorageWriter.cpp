/*
 * Hands batches of changes to one worker thread that owns the database connection. The constructor
 * waits until that thread has tried to open the database, submit() queues a batch, and the thread
 * applies the batches one by one outside the lock. m_mutex guards the queue and the two flags;
 * m_wake signals work or stopping, m_drained an empty queue.
 */
#include "StorageWriter.h"

#include <QMutexLocker>

#include <cstdio>
#include <stdexcept>

namespace devserver {

StorageWriter::StorageWriter(const DatabaseLocation &location)
{
    QMutex opened;
    QWaitCondition ready;
    bool done = false;
    m_thread = QThread::create([this, location, &opened, &ready, &done] {
        std::unique_ptr<Database> db;
        try {
            db = std::make_unique<Database>(location);
        } catch (const std::exception &e) {
            m_openError = QString::fromStdString(e.what());
        }
        {
            QMutexLocker lock(&opened);
            done = true;
            ready.wakeAll();
        }
        if (!db)
            return;
        for (;;) {
            Batch batch;
            {
                QMutexLocker lock(&m_mutex);
                m_busy = false;
                while (m_queue.isEmpty() && !m_stopping) {
                    m_drained.wakeAll();
                    m_wake.wait(&m_mutex);
                }
                if (m_queue.isEmpty())
                    break;
                // Taken and marked busy under one lock, so waitUntilWritten() never sees an empty
                // queue while a batch is still being applied.
                batch = m_queue.takeFirst();
                m_busy = true;
            }
            // A failed write leaves the database as before the request; the
            // server goes on with what it holds in memory, so say so loudly.
            if (!db->apply(batch.statements))
                std::fprintf(stderr, "brastovel-devserver: a change could not be stored: %s\n",
                             qPrintable(db->lastError()));
            // Posted before m_busy is cleared, so the callback is already queued when
            // waitUntilWritten() returns.
            if (batch.context)
                QMetaObject::invokeMethod(batch.context, std::move(batch.written), Qt::QueuedConnection);
        }
        QMutexLocker lock(&m_mutex);
        m_drained.wakeAll();
    });
    m_thread->start();
    QMutexLocker lock(&opened);
    while (!done)
        ready.wait(&opened);
    if (!m_openError.isEmpty()) {
        // The destructor does not run after a throw from here, so the thread is joined and deleted
        // first.
        m_thread->wait();
        delete m_thread;
        throw std::runtime_error(m_openError.toStdString());
    }
}

StorageWriter::~StorageWriter()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

void StorageWriter::submit(QList<Statement> batch, QObject *context, std::function<void()> written)
{
    if (batch.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    // context is kept only along with a callback, so the worker has one pointer to test.
    m_queue.append({std::move(batch), written ? context : nullptr, std::move(written)});
    m_wake.wakeAll();
}

void StorageWriter::waitUntilWritten()
{
    QMutexLocker lock(&m_mutex);
    while (!m_queue.isEmpty() || m_busy)
        m_drained.wait(&m_mutex);
}

} // namespace devserver
