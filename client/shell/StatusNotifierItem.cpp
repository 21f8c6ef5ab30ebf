/*
 * Puts a status-notifier item and its menu on D-Bus and keeps it registered with the session's
 * watcher while it is wanted. start() exports both objects and looks for a watcher; later
 * setWanted() calls lead through reconcile() to registerWithWatcher() or withdraw(). Registering
 * is a chain of asynchronous calls: own a bus name, hand it to the watcher, then ask whether a
 * host is there. The callbacks of that chain carry the m_generation they were sent under and do
 * nothing once it has moved on. The host's own calls come back through the exported properties and
 * slots.
 */
#include "client/shell/StatusNotifierItem.h"

#include "client/shell/DBusMenuExport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;
const QString watcherInterface = u"org.kde.StatusNotifierWatcher"_s;
const QString itemPath = u"/StatusNotifierItem"_s;
const QString menuObjectPath = u"/MenuBar"_s;

const QString busService = u"org.freedesktop.DBus"_s;
const QString busPath = u"/org/freedesktop/DBus"_s;
const QString busInterface = u"org.freedesktop.DBus"_s;
// Flag and answers of the bus's RequestName. Without the flag, a name already taken would put this
// connection in a queue and could fall to it much later.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
}

// An error, a timeout or an empty answer gives an invalid QVariant, which callers read as false or
// 0, so a failed call counts as a no.
QVariant firstArgument(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().constFirst();
    // Properties.Get wraps its value in a variant while NameHasOwner and RequestName answer
    // plainly; taking off one layer serves both.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// The order of the fields written here makes the D-Bus signature, so the reading operator has to
// take them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// The menu is referenced, not owned, and has to live as long as a host can call the item. The
// process id keeps the names of two running clients apart: process 4242 asks for
// org.kde.StatusNotifierItem-4242-brastovel.
StatusNotifierItem::StatusNotifierItem(QIcon icon, QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_icon(std::move(icon))
    , m_menu(menu)
    , m_bus(QString())
    // Qt numbers its own items from 1 under the same prefix.
    , m_serviceName(u"org.kde.StatusNotifierItem-%1-brastovel"_s.arg(QCoreApplication::applicationPid()))
{
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_started) {
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterObject(menuObjectPath);
    }
}

void StatusNotifierItem::start(const QDBusConnection &bus)
{
    if (m_started || !bus.isConnected())
        return;
    m_bus = bus;
    // Inner types come first: the list's signature is built from its element's, and the tool tip
    // contains the list.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    m_menuExport = new DBusMenuExport(m_menu, this);
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    if (!m_bus.registerObject(itemPath, this, exported)
        || !m_bus.registerObject(menuObjectPath, m_menuExport, exported))
        return;
    // Set only once both objects are exported; without it reconcile() does nothing, so a failed
    // export never leads to a registration.
    m_started = true;

    // Subscribed before the question below is sent, so a watcher that comes in between is not
    // missed. The subscription reports changes only, hence the question about one already running.
    m_watcherOwner = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // A direct change from one owner to another is handled as gone and then appeared,
                // because the new watcher knows nothing of the old registration.
                ++m_watcherGeneration;
                watcherGone();
                if (!newOwner.isEmpty())
                    watcherAppeared();
            });
    m_bus.connect(watcherService, watcherPath, watcherInterface, u"StatusNotifierHostRegistered"_s, this,
                  SLOT(hostRegistered()));

    QDBusMessage hasOwner = busCall(u"NameHasOwner"_s);
    hasOwner << watcherService;
    // If a watcher appears before the answer, the count goes from 0 to 1 and the answer is
    // dropped; otherwise the same watcher would be announced twice.
    const quint64 generation = m_watcherGeneration;
    whenAnswered(m_bus.asyncCall(hasOwner, callTimeoutMs), [this, generation](const QDBusMessage &reply) {
        if (generation == m_watcherGeneration && firstArgument(reply).toBool())
            watcherAppeared();
    });
}

// Calling this again with the same value is useful: it retries a registration that failed or that
// waits for a new watcher.
void StatusNotifierItem::setWanted(bool wanted)
{
    m_wanted = wanted;
    reconcile();
}

void StatusNotifierItem::watcherAppeared()
{
    m_watcherPresent = true;
    // Whether the item is wanted is the owner's to say first: a watcher
    // that comes back also takes Qt's own icon again.
    Q_EMIT watcherChanged();
}

// m_nameOwned is left alone, since the name belongs to the bus and outlives the watcher; the next
// registration can then skip RequestName.
void StatusNotifierItem::watcherGone()
{
    ++m_generation;
    m_watcherPresent = false;
    m_registering = false;
    m_asking = false;
    m_hostRegistered = false;
    setRegistered(false);
    Q_EMIT watcherChanged();
}

void StatusNotifierItem::reconcile()
{
    if (!m_started)
        return;
    if (!m_wanted) {
        withdraw();
        return;
    }
    if (m_watcherPresent && !m_registered && !m_registering)
        registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    m_registering = true;
    const quint64 generation = m_generation;
    const auto registerItem = [this, generation] {
        QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                           u"RegisterStatusNotifierItem"_s);
        call << m_serviceName;
        whenAnswered(m_bus.asyncCall(call, callTimeoutMs), [this, generation](const QDBusMessage &reply) {
            // A stale answer must not touch m_registering, which may already belong to a newer
            // attempt.
            if (generation != m_generation)
                return;
            m_registering = false;
            // Refused or not answered: tried again at the next look.
            if (reply.type() != QDBusMessage::ReplyMessage)
                return;
            // Has to come before refresh(), which returns at once while the item is not
            // registered.
            setRegistered(true);
            refresh();
        });
    };
    if (m_nameOwned) {
        registerItem();
        return;
    }
    // The watcher drops the item when this name goes.
    QDBusMessage request = busCall(u"RequestName"_s);
    request << m_serviceName << doNotQueue;
    whenAnswered(m_bus.asyncCall(request, callTimeoutMs), [this, generation, registerItem](const QDBusMessage &reply) {
        if (generation != m_generation)
            return;
        const uint answer = firstArgument(reply).toUInt();
        // A failed call gives 0 and a name held by another gives 3; neither matches. Already
        // owning it counts as success, as an earlier grant may have been ignored as stale.
        m_nameOwned = answer == primaryOwner || answer == alreadyOwner;
        if (m_nameOwned)
            registerItem();
        else
            m_registering = false;
    });
}

void StatusNotifierItem::withdraw()
{
    if (!m_nameOwned && !m_registering && !m_registered)
        return;
    // Answers still under way are ignored from here on and will not clear their flags, so both are
    // cleared here.
    ++m_generation;
    m_registering = false;
    m_asking = false;
    if (m_nameOwned) {
        QDBusMessage release = busCall(u"ReleaseName"_s);
        release << m_serviceName;
        // The answer is not needed: the bus handles one connection's messages in order, so a later
        // RequestName comes after this release.
        m_bus.asyncCall(release, callTimeoutMs);
        m_nameOwned = false;
    }
    m_hostRegistered = false;
    setRegistered(false);
}

void StatusNotifierItem::refresh()
{
    // One question at a time; m_asking is cleared by its answer, or by watcherGone() or withdraw()
    // when that answer becomes stale.
    if (!m_registered || m_asking)
        return;
    m_asking = true;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcherService, watcherPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << watcherInterface << u"IsStatusNotifierHostRegistered"_s;
    const quint64 generation = m_generation;
    whenAnswered(m_bus.asyncCall(get, callTimeoutMs), [this, generation](const QDBusMessage &reply) {
        if (generation != m_generation)
            return;
        m_asking = false;
        // A watcher that does not say is not counted on: the window must
        // not hide where no host may show the way back.
        setHostRegistered(firstArgument(reply).toBool());
    });
}

void StatusNotifierItem::hostRegistered()
{
    refresh();
}

// Signals only when the combined state flips: registering while no host is known changes
// m_registered but emits nothing, and the host's answer then brings shownChanged(true).
void StatusNotifierItem::setRegistered(bool registered)
{
    const bool before = shown();
    m_registered = registered;
    if (shown() != before)
        Q_EMIT shownChanged(shown());
}

void StatusNotifierItem::setHostRegistered(bool registered)
{
    const bool before = shown();
    m_hostRegistered = registered;
    if (shown() != before)
        Q_EMIT shownChanged(shown());
}

// take also runs for errors and timeouts, so it has to check what it gets. The call watcher is a
// child of the item, so no callback runs after the item is gone.
void StatusNotifierItem::whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusMessage &)> take)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [take = std::move(take)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                take(finished->reply());
            });
}

QString StatusNotifierItem::category() const
{
    return u"Communications"_s;
}

QString StatusNotifierItem::id() const
{
    return u"brastovel"_s;
}

QString StatusNotifierItem::title() const
{
    return u"Brastovel"_s;
}

QString StatusNotifierItem::status() const
{
    return u"Active"_s;
}

StatusNotifierPixmaps StatusNotifierItem::iconPixmap() const
{
    if (!m_pixmaps.isEmpty())
        return m_pixmaps;
    for (const QSize &size : m_icon.availableSizes()) {
        const QImage image = m_icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel: a 22 by 22 picture takes 1936. Widening before the multiplication
        // keeps it from overflowing int.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<uchar *>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            // Pixels are read as whole numbers in the machine's own byte order and written highest
            // byte first, so 0x80FF0000 becomes 80 FF 00 00 on every machine.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(line[x], out);
        }
        m_pixmaps.append(pixmap);
    }
    return m_pixmaps;
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    // In the title, which hosts show as plain text (the text may be markup).
    return {QString(), {}, m_toolTip.isEmpty() ? title() : m_toolTip, QString()};
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    // The signal carries no text; hosts read the ToolTip property again. Before start() the text
    // is only stored.
    if (m_started)
        m_bus.send(QDBusMessage::createSignal(itemPath, u"org.kde.StatusNotifierItem"_s, u"NewToolTip"_s));
}

// Has to name the path under which start() exports m_menuExport, as hosts fetch the menu from
// there.
QDBusObjectPath StatusNotifierItem::menuPath() const
{
    return QDBusObjectPath(menuObjectPath);
}

void StatusNotifierItem::ProvideXdgActivationToken(const QString &token)
{
    // What is not a token is not kept: the next activation goes without one.
    m_activationToken = WindowActivation::tokenOrNothing(token);
}

void StatusNotifierItem::Activate(int, int)
{
    // The exchange empties the stored token, so a second click without a new token does not reuse
    // a spent one.
    Q_EMIT activated({std::exchange(m_activationToken, QByteArray()), {}});
}

void StatusNotifierItem::SecondaryActivate(int, int)
{
    // A middle click has no meaning here.
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    // For a host that leaves the item's menu to the item; after the answer,
    // since the menu's entries may open a question of their own.
    QMetaObject::invokeMethod(
        &m_menu, [menu = &m_menu, x, y] { menu->popup(QPoint(x, y)); }, Qt::QueuedConnection);
}

void StatusNotifierItem::Scroll(int, const QString &)
{
    // Nothing to scroll through.
}
