/*
 * Decides when each password check or hash may start and runs it on a worker pool. check() and
 * makeHash() build a Job, enqueue() counts it against its address and sets its earliest start, and
 * dispatch() hands the best-ranked job to the pool. The worker posts its outcome back to
 * finished(), which records failures, answers the caller and dispatches again. The queue and the
 * records belong to the object's thread and workers get copies, so no lock is used.
 */
#include "SignInGate.h"

#include "PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <sodium.h>

#include <exception>
#include <limits>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

SignInGate::SignInGate(QObject *parent)
    : SignInGate(Limits(), parent)
{
}

SignInGate::SignInGate(const Limits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
    m_pool.setMaxThreadCount(m_limits.threads);
    m_wakeUp.setSingleShot(true);
    connect(&m_wakeUp, &QTimer::timeout, this, &SignInGate::dispatch);
    m_clock.start();
    m_knownKey.resize(32);
    QRandomGenerator::system()->generate(m_knownKey.begin(), m_knownKey.end());
}

SignInGate::~SignInGate()
{
    // The hashes under way post their results to this object; wait for them.
    m_pool.waitForDone();
}

namespace {

// The prefixes keep addresses and user ids apart in m_failures, which holds both: a user id
// spelled like an address gets its own entry.
QString addressKey(const QString &address)
{
    return u"address "_s + address;
}

QString useridKey(const QString &userid)
{
    return u"userid "_s + userid;
}

} // namespace

void SignInGate::check(QObject *context, const QHostAddress &address, const QString &userid, int earlierFailures,
                       const QString &hash, const QByteArray &password, Done done)
{
    // Short cut for an account whose checks are spaced: the password that last got in is
    // recognised by its mark, without a hash or a place in the queue. A mismatch settles nothing
    // and goes on to the full check.
    if (isGuessed(userid)) {
        const auto known = m_known.constFind(userid);
        const QByteArray mark = knownMark(hash, password);
        if (known != m_known.cend() && sodium_memcmp(known->constData(), mark.constData(), mark.size()) == 0) {
            QMetaObject::invokeMethod(
                this,
                [context = QPointer<QObject>(context), done = std::move(done)] {
                    if (context)
                        done(Result::Accepted);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    Job job;
    job.context = context;
    job.address = address.toString();
    job.userid = userid;
    job.earlierFailures = earlierFailures;
    job.hash = hash;
    job.password = password;
    job.done = std::move(done);
    enqueue(std::move(job));
}

// earlierFailures stays 0, so only the address delay can hold this job back; the spacing of
// guessed accounts skips jobs that have made set.
void SignInGate::makeHash(QObject *context, const QHostAddress &address, const QString &userid,
                          const QByteArray &password, Made made)
{
    Job job;
    job.context = context;
    job.address = address.toString();
    job.userid = userid;
    job.password = password;
    job.made = std::move(made);
    enqueue(std::move(job));
}

void SignInGate::enqueue(Job job)
{
    // Counts the jobs waiting and running. finished() takes the count back, or dispatch() for a
    // job whose context is gone; a refused job is never counted.
    int &pending = m_pendingByAddress[job.address];
    if (pending >= m_limits.pendingPerAddress) {
        if (job.made)
            job.made(Result::TooMany, QString());
        else
            job.done(Result::TooMany);
        return;
    }
    ++pending;
    qint64 delay = 0;
    // With the defaults the first wrong password costs 1000 ms, the third 4000 ms, and from the
    // sixth on 32000 ms, as the shift stops at 5. The address delay is a minimum, not an addition:
    // 4000 stays 4000.
    if (job.earlierFailures > 0)
        delay = qint64(m_limits.delayAfterFailureMs) << qMin(job.earlierFailures - 1, 5);
    if (recentFailures(addressKey(job.address), m_limits.addressWindowMs) >= m_limits.addressFailures)
        delay = qMax(delay, qint64(m_limits.addressDelayMs));
    job.id = m_nextId++;
    job.notBefore = QDeadlineTimer(delay);
    m_waiting.append(std::move(job));
    dispatch();
}

void SignInGate::dispatch()
{
    while (m_running.size() < m_limits.threads) {
        // First attempts on accounts nobody is guessing go first, then those
        // from addresses that have not been guessing; among equals, the oldest.
        using Rank = std::tuple<int, int, int>;
        qsizetype chosen = -1;
        Rank chosenRank;
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (qsizetype i = 0; i < m_waiting.size(); ++i) {
            const Job &job = m_waiting[i];
            if (!job.notBefore.hasExpired()) {
                nextDue = qMin(nextDue, job.notBefore.remainingTime());
                continue;
            }
            // A guessed account: one check at a time, each after its delay.
            if (!job.made && isGuessed(job.userid)) {
                if (m_accountsChecking.contains(job.userid))
                    continue; // its end dispatches again
                const qint64 wait = m_accountNotBefore.value(job.userid) - m_clock.elapsed();
                if (wait > 0) {
                    nextDue = qMin(nextDue, wait);
                    continue;
                }
            }
            const Rank rank{job.earlierFailures, recentFailures(useridKey(job.userid), m_limits.accountWindowMs),
                            recentFailures(addressKey(job.address), m_limits.addressWindowMs)};
            // Tuples compare field by field, so (0, 2, 9) goes before (1, 0, 0). The strict <
            // keeps the earlier entry on a tie, which is the older one because jobs are appended
            // on arrival.
            if (chosen < 0 || rank < chosenRank) {
                chosen = i;
                chosenRank = rank;
            }
        }
        if (chosen < 0) {
            if (nextDue != std::numeric_limits<qint64>::max())
                m_wakeUp.start(int(qMax<qint64>(nextDue, 1)));
            return;
        }
        Job job = m_waiting.takeAt(chosen);
        if (!job.context) { // the connection went away while it waited
            if (--m_pendingByAddress[job.address] <= 0)
                m_pendingByAddress.remove(job.address);
            continue;
        }
        // The job itself moves into m_running below, so the worker captures these copies and reads
        // neither the job nor the tables.
        const quint64 id = job.id;
        const QString hash = job.hash;
        const QByteArray password = job.password;
        const bool making = bool(job.made);
        if (!making && isGuessed(job.userid))
            m_accountsChecking.insert(job.userid);
        m_running.insert(id, std::move(job));
        m_pool.start([this, id, hash, password, making] {
            bool accepted = false;
            QString made;
            if (making) {
                try {
                    made = PasswordHash::make(password);
                    accepted = true;
                } catch (const std::exception &) {
                    // Out of memory: the caller reports the failure.
                }
            } else {
                accepted = PasswordHash::verify(hash, password);
            }
            QMetaObject::invokeMethod(
                this, [this, id, accepted, made] { finished(id, accepted, made); }, Qt::QueuedConnection);
        });
    }
}

void SignInGate::finished(quint64 id, bool accepted, const QString &madeHash)
{
    // Taking the job out frees its thread slot and its address count before the callback, which
    // may hand in a new attempt.
    Job job = m_running.take(id);
    if (--m_pendingByAddress[job.address] <= 0)
        m_pendingByAddress.remove(job.address);
    if (job.made) {
        if (job.context)
            job.made(Result::Accepted, madeHash);
    } else {
        m_accountsChecking.remove(job.userid);
        if (accepted) {
            m_known.insert(job.userid, knownMark(job.hash, job.password));
        } else {
            failed(addressKey(job.address));
            failed(useridKey(job.userid));
            const int failures = recentFailures(useridKey(job.userid), m_limits.accountWindowMs);
            if (failures >= m_limits.accountFailures) {
                // With the defaults 5 recent failures give 1000 ms, 8 give 8000 ms, and 11 or more
                // the ceiling of 64000 ms. The shift stops at 20 so that a long run of failures
                // cannot overflow before the ceiling applies.
                const qint64 delay =
                    qMin(qint64(m_limits.accountDelayMs) << qMin(failures - m_limits.accountFailures, 20),
                         qint64(m_limits.accountDelayMaxMs));
                m_accountNotBefore.insert(job.userid, m_clock.elapsed() + delay);
            }
        }
        if (job.context)
            job.done(accepted ? Result::Accepted : Result::WrongPassword);
    }
    dispatch();
}

void SignInGate::failed(const QString &key)
{
    m_failures[key].append(m_clock.elapsed());
}

// Also forgets the account's next start time once its failures fall below the limit, so that no
// stale entry stays behind.
bool SignInGate::isGuessed(const QString &userid)
{
    if (recentFailures(useridKey(userid), m_limits.accountWindowMs) >= m_limits.accountFailures)
        return true;
    m_accountNotBefore.remove(userid);
    return false;
}

// Covers the stored hash as well, so a mark stops matching once the account's password hash
// changes. The result has a fixed size, which lets check() compare two marks at full length.
QByteArray SignInGate::knownMark(const QString &hash, const QByteArray &password) const
{
    return QMessageAuthenticationCode::hash(hash.toLatin1() + '\n' + password, m_knownKey, QCryptographicHash::Sha256);
}

// Trims while counting: older times go for good, so a key has to be asked with the same window
// each time. With a window of 60000 at clock 100000, a failure at 39999 goes and one at 40000
// stays.
int SignInGate::recentFailures(const QString &key, int windowMs)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return 0;
    const qint64 since = m_clock.elapsed() - windowMs;
    while (!it->isEmpty() && it->first() < since)
        it->removeFirst();
    if (it->isEmpty()) {
        m_failures.erase(it);
        return 0;
    }
    return int(it->size());
}

} // namespace devserver
