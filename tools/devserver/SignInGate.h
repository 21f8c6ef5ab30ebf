#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace devserver {

// Checks passwords, and hashes the new ones of sign-ups, on a small pool of
// threads of its own, so that a costly hash never holds the thread that serves
// the connections (messaging and web alike). Attempts
// are limited: a connection's later attempts, and attempts on an account that
// recently saw wrong passwords, wait behind the others; an attempt after a
// wrong password waits a growing delay, and an address with many recent
// wrong passwords waits too. An account that saw several wrong passwords
// lately, from any addresses, has its checks spaced by a growing delay; the
// password that last signed in to it is then recognised without waiting, so
// its owner is not held up by the guessing.
class SignInGate : public QObject
{
    Q_OBJECT
public:
    enum class Result { Accepted, WrongPassword, TooMany };
    using Done = std::function<void(Result)>;
    // The new hash, or an empty one when hashing failed (out of memory).
    using Made = std::function<void(Result, const QString &hash)>;

    struct Limits
    {
        int threads = 2;
        int delayAfterFailureMs = 1000; // doubled for each further wrong password of a connection
        int addressFailures = 10;       // within the window, before the address waits too
        int addressWindowMs = 60000;
        int addressDelayMs = 1000;
        int pendingPerAddress = 64; // beyond this an attempt is refused at once
        int accountFailures = 5;    // within the window, before the account's checks are spaced
        int accountWindowMs = 600000;
        int accountDelayMs = 1000; // doubled for each further wrong password of the account
        int accountDelayMaxMs = 64000;
    };

    explicit SignInGate(QObject *parent = nullptr);
    explicit SignInGate(const Limits &limits, QObject *parent = nullptr);
    ~SignInGate() override;

    // Checks password against hash, userid's; done runs later on this thread,
    // and not at all once context is gone. earlierFailures counts the
    // connection's wrong passwords so far.
    void check(QObject *context, const QHostAddress &address, const QString &userid, int earlierFailures,
               const QString &hash, const QByteArray &password, Done done);
    // Hashes a new password of userid; made runs later on this thread, with
    // Accepted and the hash or TooMany, and not at all once context is gone.
    void makeHash(QObject *context, const QHostAddress &address, const QString &userid, const QByteArray &password,
                  Made made);

private:
    struct Job
    {
        quint64 id = 0;
        QPointer<QObject> context;
        QString address;
        QString userid;
        int earlierFailures = 0;
        QDeadlineTimer notBefore;
        QString hash;
        QByteArray password;
        Done done;
        Made made; // set when the job makes a hash instead of checking one
    };

    void enqueue(Job job);
    void dispatch();
    void finished(quint64 id, bool accepted, const QString &madeHash);
    // Wrong passwords within the window, by address or by user id.
    int recentFailures(const QString &key, int windowMs);
    void failed(const QString &key);
    bool isGuessed(const QString &userid);
    QByteArray knownMark(const QString &hash, const QByteArray &password) const;

    Limits m_limits;
    QThreadPool m_pool;
    QTimer m_wakeUp;
    QList<Job> m_waiting;
    QHash<quint64, Job> m_running;
    QHash<QString, int> m_pendingByAddress;
    QHash<QString, QList<qint64>> m_failures;  // times of wrong passwords, oldest first
    QHash<QString, qint64> m_accountNotBefore; // guessed accounts: when their next check may start
    QSet<QString> m_accountsChecking;          // guessed accounts with a check running
    // The password that last signed in to each account, as a keyed hash that
    // lives in memory only (with the key); a changed password hash drops it.
    QHash<QString, QByteArray> m_known;
    QByteArray m_knownKey;
    QElapsedTimer m_clock;
    quint64 m_nextId = 1;
};

} // namespace devserver
