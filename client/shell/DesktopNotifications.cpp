#include "client/shell/DesktopNotifications.h"

#include "client/shell/WindowActivation.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;
const QString defaultAction = u"default"_s;
// Signals kept for ids not yet known: one per notice on its way is plenty.
constexpr qsizetype maxEarly = 16;

QDBusMessage call(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // Nothing here is reason to start a notification daemon.
    message.setAutoStartService(false);
    return message;
}

// The markup a service reads in bodies is a small XML subset: these three
// are all that would make a text read as markup.
QString escapedForMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source, so the ampersand of an inserted escape is not escaped again;
    // separate replacements would depend on their order. A text such as "a<b" grows from 3
    // characters to 6.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

DesktopNotifications::DesktopNotifications(StandIn standIn, QObject *parent)
    : QObject(parent)
    , m_standIn(std::move(standIn))
    , m_bus(QString())
{
}

DesktopNotifications::~DesktopNotifications()
{
    // A popup clicked later would reach for this object.
    for (const Notice &notice : std::as_const(m_notices))
        if (notice.popup)
            notice.popup->close();
}

void DesktopNotifications::start(const QDBusConnection &bus)
{
    m_bus = bus;
    if (!m_bus.isConnected())
        return;

    // Signals are taken only from the current owner of the name.
    m_bus.connect(service, path, interface, u"ActionInvoked"_s, this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, u"NotificationClosed"_s, this, SLOT(notificationClosed(uint, uint)));
    m_bus.connect(service, path, interface, u"ActivationToken"_s, this, SLOT(activationToken(uint, QString)));

    m_owner = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // The ids were the old owner's; its notices went with it.
                ++m_ownerGeneration;
                m_earlyActions.clear();
                m_earlyTokens.clear();
                // Cleared before the state changes below, because setState delivers and sendNotify
                // passes notice.id as the notice to replace: at the new owner an old id could name
                // another program's notice. The sending flag stays, as the outstanding answer
                // still arrives, if only as an error, and clears it.
                for (Notice &notice : m_notices) {
                    notice.id = 0;
                    notice.token.clear();
                }
                if (newOwner.isEmpty())
                    setState(State::Absent);
                else
                    askCapabilities();
            });
    // The watcher reports changes only, so an owner that is already there has to be asked here.
    askCapabilities();
}

void DesktopNotifications::askCapabilities()
{
    // Raised here too, so that of two questions under way only the later one's answer counts.
    const quint64 generation = ++m_ownerGeneration;
    setState(State::Asking);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(u"GetCapabilities"_s), m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        if (generation != m_ownerGeneration)
            return;
        const QDBusPendingReply<QStringList> reply = *answer;
        // Set before setState, which delivers waiting texts at once and so has sendNotify read it.
        // An error or a time-out gives an invalid reply and leads to Absent; the next change of
        // owner asks again.
        m_bodyMarkup = reply.isValid() && reply.value().contains(u"body-markup"_s);
        setState(reply.isValid() ? State::Present : State::Absent);
    });
}

void DesktopNotifications::setState(State state)
{
    m_state = state;
    if (m_state == State::Asking)
        return;
    // What came while the service was being asked goes out now.
    const QList<QByteArray> ports = m_notices.keys();
    for (const QByteArray &port : ports)
        deliver(port);
}

void DesktopNotifications::announce(const QByteArray &UserPort, const QString &sender, const QString &text,
                                    std::function<void()> opened)
{
    Notice &notice = m_notices[UserPort];
    // An announce after a withdraw revives an entry whose Notify is still under way; otherwise the
    // answer would close the notice and erase the new text with it.
    notice.withdrawn = false;
    notice.opened = std::move(opened);
    notice.waiting = true;
    // Overwrites a text not yet handed over: if B and C arrive while A is being sent, only C
    // follows.
    notice.next = Arrival{sender, text};
    deliver(UserPort);
}

void DesktopNotifications::deliver(const QByteArray &UserPort)
{
    const auto found = m_notices.find(UserPort);
    // A text held back here is not lost: the answer to the running Notify calls deliver again, and
    // so does setState when the asking ends.
    if (found == m_notices.end() || !found->waiting || found->sending || m_state == State::Asking)
        return;
    const Arrival arrival = std::exchange(found->next, Arrival());
    found->waiting = false;
    if (m_state == State::Present)
        sendNotify(UserPort, arrival);
    else
        handToStandIn(UserPort, arrival);
}

void DesktopNotifications::sendNotify(const QByteArray &UserPort, const Arrival &arrival)
{
    Notice &notice = m_notices[UserPort];
    QDBusMessage notify = call(u"Notify"_s);
    const QVariantMap hints{{u"category"_s, u"im.received"_s},
                            {u"desktop-entry"_s, QStringLiteral(BRASTOVEL_APP_ID)},
                            // Our own tone plays, or stays quiet, as the user chose.
                            {u"suppress-sound"_s, true}};
    // notice.id is the notice to replace, and 0 makes a new one. Only the body is escaped, since
    // the capability asked for concerns bodies alone. Actions go as pairs of key and label, and -1
    // leaves the display time to the service.
    notify << u"Brastovel"_s << notice.id << QStringLiteral(BRASTOVEL_APP_ID) << arrival.sender
           << (m_bodyMarkup ? escapedForMarkup(arrival.text) : arrival.text)
           << QStringList{defaultAction, u"대화창 열기"_s} << hints << -1;
    // One Notify at a time for a contact: a second one sent before the first answer would also
    // carry the old id, and with 0 the contact would end up with two notices.
    notice.sending = true;
    const quint64 generation = m_ownerGeneration;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify, m_timeoutMs), this);
    // Port and arrival are captured by value and the entry is looked up again, since the hash may
    // have changed by the time the answer comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, UserPort, arrival, generation](QDBusPendingCallWatcher *answer) {
                answer->deleteLater();
                const QDBusPendingReply<uint> reply = *answer;
                const auto found = m_notices.find(UserPort);
                if (found == m_notices.end())
                    return;
                found->sending = false;
                const bool current = generation == m_ownerGeneration;
                // The user turned to the window while the Notify was under way, and only now is
                // there an id to close. An id from an earlier owner is left alone, as it means
                // nothing to the present one.
                if (found->withdrawn) {
                    if (reply.isValid() && current)
                        closeNotice(reply.value());
                    m_notices.erase(found);
                    return;
                }
                bool chosen = false;
                // A valid answer from the present owner gives the id. If a call failed or the
                // owner changed, the arrival is handed on only when no newer text waits, because
                // the newer one would replace it anyway.
                if (reply.isValid() && current) {
                    found->id = reply.value();
                    chosen = takeEarly(*found);
                } else if (!found->waiting && current)
                    handToStandIn(UserPort, arrival); // refused or unanswered: the stand-in takes it
                else if (!found->waiting) {
                    // The service went meanwhile: handed to what comes next.
                    found->waiting = true;
                    found->next = arrival;
                }
                // Early entries may belong to another contact's Notify, so they are kept until no
                // call is left that could claim them.
                if (!sendingAny()) {
                    m_earlyActions.clear();
                    m_earlyTokens.clear();
                }
                // A text that came meanwhile goes out now with the id just learned: after the
                // answer 7 it is sent with 7 and replaces that notice.
                deliver(UserPort);
                // Last: opening the window withdraws the notice.
                if (chosen)
                    open(UserPort);
            });
}

bool DesktopNotifications::sendingAny() const
{
    for (const Notice &notice : m_notices)
        if (notice.sending)
            return true;
    return false;
}

bool DesktopNotifications::takeEarly(Notice &notice)
{
    // take gives an empty string when no token came early; a token already stored then stays.
    if (const QString token = m_earlyTokens.take(notice.id); !token.isEmpty())
        notice.token = token;
    return m_earlyActions.remove(notice.id);
}

void DesktopNotifications::handToStandIn(const QByteArray &UserPort, const Arrival &arrival)
{
    if (!m_standIn)
        return;
    Notice &notice = m_notices[UserPort];
    // Closed before the next one is made, so that a contact has one popup at a time. The new
    // popup's callback holds the port, not the entry, and open does nothing once the entry is
    // gone.
    if (notice.popup)
        notice.popup->close();
    notice.popup = m_standIn(UserPort, arrival.sender, arrival.text, [this, UserPort] { open(UserPort); });
}

void DesktopNotifications::withdraw(const QByteArray &UserPort)
{
    const auto found = m_notices.find(UserPort);
    if (found == m_notices.end())
        return;
    if (found->popup)
        found->popup->close();
    if (found->id != 0)
        closeNotice(found->id);
    // The entry has to outlive the running Notify, or nobody would close the notice when its id
    // arrives.
    if (found->sending) {
        // Closed once its id is known.
        found->withdrawn = true;
        found->waiting = false;
        found->next = {};
        found->opened = {};
        // Already closed above: a second withdraw must not close it again, and late signals for it
        // should find no contact.
        found->id = 0;
        return;
    }
    m_notices.erase(found);
}

void DesktopNotifications::closeNotice(uint id)
{
    QDBusMessage close = call(u"CloseNotification"_s);
    close << id;
    // The answer is not awaited: a notice the service already dropped is no fault.
    m_bus.asyncCall(close, m_timeoutMs);
}

void DesktopNotifications::open(const QByteArray &UserPort)
{
    const auto found = m_notices.find(UserPort);
    if (found == m_notices.end() || !found->opened)
        return;
    // A copy, because opening the window may withdraw the notice and erase the entry that holds
    // the function while it runs.
    const std::function<void()> opened = found->opened;
    // Qt's Wayland integration activates the next window with the token in
    // the environment and removes it; elsewhere it is removed here, so that
    // no program the client starts inherits it.
    const QString token = std::exchange(found->token, QString());
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    // The entry may be gone after this call, so found is not used again.
    opened();
    if (!token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

std::optional<QByteArray> DesktopNotifications::portOf(uint id) const
{
    // Entries without a shown notice hold 0 as well, so a search for 0 would hit one of them by
    // chance.
    if (id == 0)
        return std::nullopt;
    for (auto it = m_notices.cbegin(); it != m_notices.cend(); ++it)
        if (it->id == id)
            return it.key();
    return std::nullopt;
}

void DesktopNotifications::actionInvoked(uint id, const QString &action)
{
    if (action != defaultAction)
        return;
    // An unknown id may be another program's notice or ours with its answer still queued; it is
    // remembered only while the latter is possible.
    if (const std::optional<QByteArray> port = portOf(id))
        open(*port);
    else if (id != 0 && sendingAny() && m_earlyActions.size() < maxEarly)
        m_earlyActions.insert(id);
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    const std::optional<QByteArray> port = portOf(id);
    if (!port)
        return;
    Notice &notice = m_notices[*port];
    notice.id = 0;
    notice.token.clear();
    // A running Notify, a waiting text and a popup's callback each look the entry up later, so it
    // is removed only when none of them is left.
    if (!notice.sending && !notice.waiting && !notice.popup)
        m_notices.remove(*port);
}

void DesktopNotifications::activationToken(uint id, const QString &token)
{
    // Checked as every token the client passes on.
    const QByteArray checked = WindowActivation::tokenOrNothing(token);
    if (checked.isEmpty())
        return;
    // Only stored here; open consumes it, so a token has to come before the action it belongs to.
    if (const std::optional<QByteArray> port = portOf(id))
        m_notices[*port].token = QString::fromLatin1(checked);
    else if (id != 0 && sendingAny() && m_earlyTokens.size() < maxEarly)
        m_earlyTokens.insert(id, QString::fromLatin1(checked));
}
