#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QDBusServiceWatcher;
class QWidget;

// Announces arrivals through the desktop's notification service
// (org.freedesktop.Notifications): one notice per contact, replaced by the
// contact's next text and withdrawn when the user turns to the window; its
// default action opens the window. Where no service answers, a stand-in
// takes the arrival (our own popup, or the tray's and the tree's marks).
// Every call is asynchronous and bounded; a service that comes later is
// used, one that goes is not.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultCallTimeoutMs = 2000;

    // Shows the text of the contact with this user port where no service
    // does, running opened when the user opens it. Returns the popup shown,
    // closed when the notice is withdrawn or replaced; none when no popup is
    // shown.
    using StandIn = std::function<QWidget *(const QByteArray &UserPort, const QString &sender, const QString &text,
                                            std::function<void()> opened)>;

    explicit DesktopNotifications(StandIn standIn, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Starts asking and watching on bus; until then, and on a bus that is not
    // connected, arrivals go to the popup.
    void start(const QDBusConnection &bus);
    void setCallTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Announces the text of the contact with this user port, replacing its
    // earlier notice; opened runs when the user opens the notice.
    void announce(const QByteArray &UserPort, const QString &sender, const QString &text, std::function<void()> opened);
    // The user turned to the contact's window: its notice goes.
    void withdraw(const QByteArray &UserPort);

    // True while a service answered and is used.
    bool serviceInUse() const { return m_state == State::Present; }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);
    void activationToken(uint id, const QString &token);

private:
    enum class State { Absent, Asking, Present };
    struct Arrival
    {
        QString sender;
        QString text;
    };
    struct Notice
    {
        uint id = 0;          // the service's id of the notice shown, 0 for none
        bool sending = false; // a Notify is on its way
        bool withdrawn = false;
        bool waiting = false; // next holds the newest text, not yet handed over
        Arrival next;
        QString token; // the activation token sent for id
        std::function<void()> opened;
        QPointer<QWidget> popup;
    };

    void askCapabilities();
    void setState(State state);
    void deliver(const QByteArray &UserPort);
    void sendNotify(const QByteArray &UserPort, const Arrival &arrival);
    void handToStandIn(const QByteArray &UserPort, const Arrival &arrival);
    void closeNotice(uint id);
    bool sendingAny() const;
    // Takes what came early for the notice with id; true when its default
    // action was chosen.
    bool takeEarly(Notice &notice);
    void open(const QByteArray &UserPort);
    // The contact whose notice has this id; none when no notice of ours has it.
    std::optional<QByteArray> portOf(uint id) const;

    StandIn m_standIn;
    QDBusConnection m_bus;
    int m_timeoutMs = defaultCallTimeoutMs;
    State m_state = State::Absent;
    bool m_bodyMarkup = false;
    // Raised whenever the service's owner changes: answers of an earlier
    // owner are not taken, and its ids mean nothing.
    quint64 m_ownerGeneration = 0;
    QHash<QByteArray, Notice> m_notices;
    // What the service said of ids whose Notify answer is still queued
    // behind its signals (QtDBus hands a reply over in more steps than a
    // signal): the default action chosen, and activation tokens. Kept only
    // while a Notify is on its way, and a few at most.
    QSet<uint> m_earlyActions;
    QHash<uint, QString> m_earlyTokens;
    QDBusServiceWatcher *m_owner = nullptr;
};
