#pragma once

#include "Database.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace devserver {

// Applies the requests' changes on a thread of its own, one transaction per
// request, so that no disk wait ever holds the thread that serves the
// connections. Batches are applied in the order they were handed in.
class StorageWriter
{
public:
    // Opens its own connection to the database; throws std::runtime_error
    // when that fails.
    explicit StorageWriter(const DatabaseLocation &location);
    // Applies what is still queued, then ends the thread.
    ~StorageWriter();
    StorageWriter(const StorageWriter &) = delete;
    StorageWriter &operator=(const StorageWriter &) = delete;

    // written, if given, runs on context's thread once the batch is applied
    // (or has failed).
    void submit(QList<Statement> batch, QObject *context = nullptr, std::function<void()> written = {});
    // Blocks until everything handed in so far is applied (start-up checks,
    // tests and shutdown).
    void waitUntilWritten();

private:
    QThread *m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_drained;
    struct Batch
    {
        QList<Statement> statements;
        QObject *context = nullptr;
        std::function<void()> written;
    };
    QList<Batch> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    QString m_openError;
};

} // namespace devserver
