#pragma once

#include "common/CopyData.h"
#include "common/FileDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

// The running client's end of the copy-data frames (common/CopyData.h): a
// local socket that only this user can reach, beside the single-instance
// lock. A frame over the size limit, one cut short, or one that does not
// arrive within a second is dropped with its connection; whole frames of
// every kind are answered and passed on. Connections that wait for their
// frame never keep a new one out: the longest waiting makes room.
class CopyDataChannel : public QObject
{
    Q_OBJECT

public:
    explicit CopyDataChannel(QObject *parent = nullptr);
    ~CopyDataChannel() override;

    // Listens at path, replacing a socket left by a client that died. False
    // when it cannot, or when a live client listens there.
    bool listen(const QString &path);
    QString path() const { return m_path; }

Q_SIGNALS:
    void received(quint32 kind, const QByteArray &text);

private:
    struct Waiting;

    void accept();
    // Takes what has arrived; true while the connection still waits for
    // the rest of its frame.
    bool read(Waiting *connection);
    // Takes a connection off the waiting list; it closes unless kept.
    std::unique_ptr<Waiting> remove(Waiting *connection);
    void dropExpired();
    void scheduleExpiry();

    QString m_path;
    // The socket file as bound, so that only ours is removed at the end.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    FileDescriptor m_listener;
    QSocketNotifier *m_incoming = nullptr;
    std::vector<std::unique_ptr<Waiting>> m_waiting; // oldest first
    QTimer m_expiry;
};
