/*
 * Two independent sources, the notification service's Inhibited property and GNOME's show-banners
 * setting, are joined into one quiet flag. start subscribes to both and reads each once; after
 * that change signals keep them current, and a change of owner resets the source and asks again.
 * The results end in setInhibited or setBannersOff, and update emits changed only when the joined
 * flag flips. A generation counter per source drops answers that a newer query, signal or owner
 * has overtaken.
 */
#include "client/shell/DoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

const QString notificationsService = u"org.freedesktop.Notifications"_s;
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;
const QString notificationsInterface = u"org.freedesktop.Notifications"_s;
const QString inhibitedProperty = u"Inhibited"_s;

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalSettings = u"org.freedesktop.portal.Settings"_s;
const QString gnomeNotifications = u"org.gnome.desktop.notifications"_s;
const QString showBanners = u"show-banners"_s;

const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// The portal wraps a setting's value in one variant more than it declares.
QVariant unwrapped(QVariant value)
{
    // A false inside two variants comes out after two rounds. The limit bounds the work on deeply
    // nested input; what is still wrapped after four rounds fails isBool.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool isBool(const QVariant &value)
{
    // The exact type is compared because toBool also converts numbers and strings, and a non-empty
    // text such as "yes" would count as true. An invalid QVariant fails here too.
    return value.metaType() == QMetaType::fromType<bool>();
}

} // namespace

DoNotDisturb::DoNotDisturb(QObject *parent)
    : QObject(parent)
    , m_bus(QString())
{
}

void DoNotDisturb::start(const QDBusConnection &bus)
{
    m_bus = bus;
    if (!m_bus.isConnected())
        return;

    // Signals are taken only from the current owner of each name.
    m_bus.connect(notificationsService, notificationsPath, propertiesInterface, u"PropertiesChanged"_s, this,
                  SLOT(notificationsPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(portalService, portalPath, portalSettings, u"SettingChanged"_s, this,
                  SLOT(portalSettingChanged(QString, QString, QDBusVariant)));

    // A service that goes takes its quiet with it; one that comes is asked.
    m_notificationsOwner =
        new QDBusServiceWatcher(notificationsService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_notificationsOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // Raised even when no query follows, so that a late answer from the old owner
                // cannot undo the reset. Listeners may see changed(false) now and changed(true)
                // once the new owner has answered.
                ++m_inhibitedGeneration;
                setInhibited(false);
                if (!newOwner.isEmpty())
                    queryInhibited();
            });
    m_portalOwner = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_portalOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                ++m_bannersGeneration;
                setBannersOff(false);
                if (!newOwner.isEmpty())
                    queryBanners();
            });

    // Asked after the signals and watchers are connected, so that a change between the answer and
    // the subscription is not missed.
    queryInhibited();
    queryBanners();
}

void DoNotDisturb::queryInhibited()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(notificationsService, notificationsPath, propertiesInterface, u"Get"_s);
    get << notificationsInterface << inhibitedProperty;
    // Asking is no reason to start a notification daemon.
    get.setAutoStartService(false);
    const quint64 generation = ++m_inhibitedGeneration;
    whenAnswered(m_bus.asyncCall(get, m_timeoutMs), [this, generation](const QVariant &value) {
        if (generation == m_inhibitedGeneration)
            setInhibited(isBool(value) && value.toBool());
    });
}

void DoNotDisturb::queryBanners()
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, u"Read"_s);
    read << gnomeNotifications << showBanners;
    // Nor a portal: a desktop without one has no banners to switch off.
    read.setAutoStartService(false);
    const quint64 generation = ++m_bannersGeneration;
    whenAnswered(m_bus.asyncCall(read, m_timeoutMs), [this, generation](const QVariant &value) {
        // The setting says that banners are shown, so it is negated: false gives true here. isBool
        // comes first because a missing answer would otherwise turn into false and then count as
        // banners off.
        if (generation == m_bannersGeneration)
            setBannersOff(isBool(value) && !value.toBool());
    });
}

void DoNotDisturb::whenAnswered(const QDBusPendingCall &call, std::function<void(const QVariant &)> take)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    // With this object as the context, take, which uses it, does not run after its destruction.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [take = std::move(take)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // An error or a time-out becomes an invalid QVariant, which both callers read as
                // not asking for quiet.
                take(reply.isValid() ? unwrapped(reply.value().variant()) : QVariant());
            });
}

void DoNotDisturb::notificationsPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                  const QStringList &invalidated)
{
    if (interface != notificationsInterface)
        return;
    if (const auto found = changed.constFind(inhibitedProperty); found != changed.constEnd()) {
        const QVariant value = unwrapped(*found);
        // A value of another type changes nothing, and an answer under way still counts.
        if (!isBool(value))
            return;
        ++m_inhibitedGeneration; // newer than any answer still on its way
        setInhibited(value.toBool());
    } else if (invalidated.contains(inhibitedProperty)) {
        // The service named the property without its value, so it has to be fetched; the query
        // raises the generation itself.
        queryInhibited();
    }
}

void DoNotDisturb::portalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != gnomeNotifications || key != showBanners)
        return;
    const QVariant shown = unwrapped(value.variant());
    if (!isBool(shown))
        return;
    ++m_bannersGeneration;
    setBannersOff(!shown.toBool());
}

void DoNotDisturb::setInhibited(bool inhibited)
{
    update(m_inhibited, inhibited);
}

void DoNotDisturb::setBannersOff(bool off)
{
    update(m_bannersOff, off);
}

void DoNotDisturb::update(bool &source, bool value)
{
    // source is one of the two flags quiet reads, so the joined value is taken before and after
    // the assignment. With both flags set, clearing one emits nothing; clearing the second emits
    // changed(false).
    const bool before = quiet();
    source = value;
    if (quiet() != before)
        Q_EMIT changed(quiet());
}
