#include "SignInGate.h"

#include "PasswordHash.h"

#include <exception>
#include <limits>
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
}

SignInGate::~SignInGate()
{
    // The hashes under way post their results to this object; wait for them.
    m_pool.waitForDone();
}

namespace {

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
    if (job.earlierFailures > 0)
        delay = qint64(m_limits.delayAfterFailureMs) << qMin(job.earlierFailures - 1, 5);
    if (recentFailures(addressKey(job.address)) >= m_limits.addressFailures)
        delay = qMax(delay, qint64(m_limits.addressDelayMs));
    job.id = m_nextId++;
    job.notBefore = QDeadlineTimer(delay);
    m_waiting.append(std::move(job));
    dispatch();
}

void SignInGate::dispatch()
{
    while (m_running.size() < m_limits.threads) {
        // First attempts on accounts nobody is guessing go first; among
        // equals, the oldest.
        qsizetype chosen = -1;
        std::pair<int, int> chosenRank;
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (qsizetype i = 0; i < m_waiting.size(); ++i) {
            const Job &job = m_waiting[i];
            if (!job.notBefore.hasExpired()) {
                nextDue = qMin(nextDue, job.notBefore.remainingTime());
                continue;
            }
            const std::pair<int, int> rank{job.earlierFailures, recentFailures(useridKey(job.userid))};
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
        const quint64 id = job.id;
        const QString hash = job.hash;
        const QByteArray password = job.password;
        const bool making = bool(job.made);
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
    Job job = m_running.take(id);
    if (--m_pendingByAddress[job.address] <= 0)
        m_pendingByAddress.remove(job.address);
    if (job.made) {
        if (job.context)
            job.made(Result::Accepted, madeHash);
    } else {
        if (!accepted) {
            failed(addressKey(job.address));
            failed(useridKey(job.userid));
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

int SignInGate::recentFailures(const QString &key)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return 0;
    const qint64 since = m_clock.elapsed() - m_limits.addressWindowMs;
    while (!it->isEmpty() && it->first() < since)
        it->removeFirst();
    if (it->isEmpty()) {
        m_failures.erase(it);
        return 0;
    }
    return int(it->size());
}

} // namespace devserver
