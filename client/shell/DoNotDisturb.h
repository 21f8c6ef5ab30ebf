#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class QDBusPendingCall;
class QDBusServiceWatcher;
class QDBusVariant;

// Whether the desktop asks programs to keep quiet: the notification service's
// do-not-disturb (its Inhibited property) or GNOME's banners switched off,
// read through the desktop portal. Kept current from the services' change
// signals. Every call is asynchronous and bounded; a service that is absent,
// refuses or does not answer in time counts as not asking for quiet.
class DoNotDisturb : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultCallTimeoutMs = 2000;

    explicit DoNotDisturb(QObject *parent = nullptr);

    // Starts asking and watching on bus; nothing happens before, and a bus
    // that is not connected leaves it not quiet.
    void start(const QDBusConnection &bus);
    void setCallTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    bool quiet() const { return m_inhibited || m_bannersOff; }

Q_SIGNALS:
    void changed(bool quiet);

private Q_SLOTS:
    void notificationsPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated);
    void portalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void queryInhibited();
    void queryBanners();
    // Runs take with the answer's value, or with nothing after an error or
    // a time-out.
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QVariant &)> take);
    void setInhibited(bool inhibited);
    void setBannersOff(bool off);
    void update(bool &source, bool value);

    QDBusConnection m_bus;
    int m_timeoutMs = defaultCallTimeoutMs;
    bool m_inhibited = false;
    bool m_bannersOff = false;
    // Raised by each query and change signal: an answer that is not the
    // latest word on its source is stale.
    quint64 m_inhibitedGeneration = 0;
    quint64 m_bannersGeneration = 0;
    QDBusServiceWatcher *m_notificationsOwner = nullptr;
    QDBusServiceWatcher *m_portalOwner = nullptr;
};
