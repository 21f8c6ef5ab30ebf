#pragma once

#include "client/conversations/ConversationContext.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <functional>

class ContactTree;
class QWidget;
class TSessionForm;
struct ABuddy;

// The conversation windows: opening them from the contact list, routing the
// server's "H:" and "active:" lines to them, holding them while a broken
// connection is restored, and destroying them all when the user's session
// ends. Owns every window.
class ConversationController
{
public:
    ConversationController(ConversationContext context, ContactTree &tree);
    ~ConversationController();
    ConversationController(const ConversationController &) = delete;
    ConversationController &operator=(const ConversationController &) = delete;

    // The open windows, in order of opening.
    const QList<TSessionForm *> &SessionList() const { return m_sessions; }
    // The first open window whose partner key is Port, or none.
    TSessionForm *FindSession(const QByteArray &Port) const;

    // Opens (or shows again) the window of the tree's selected contact.
    void actSendTextExecute();
    void ConnectionMessage(const QByteArray &line);
    void ConnectionActiveMessage(const QByteArray &line);

    // Closes every window and frees each once no handler of its own is in a
    // nested loop; the list is empty at once.
    void destroyAll();
    // The connection broke: every window stays, with its transcript and
    // draft, and refuses to send until rebindAll().
    void holdAll();
    // Signed in again as the same user: each window takes its contact's
    // current values by key; one whose contact is gone becomes read-only.
    void rebindAll();

    // Opens the contact's window at a stored entry: with the entries from it
    // on when the window is new, scrolled to it when the window shows it.
    // False when the contact is not in the list.
    bool openAtHistoryEntry(const QByteArray &contactKey, qint64 id);

    // Replaces the sound and the notices, for tests.
    void setArrivalNotices(ArrivalNotices notices);
    const ArrivalNotices &arrivalNotices() const { return m_context.notices; }

    // Where nothing else can show an arrival without mapping a window
    // (Wayland without a notification service), the tree marks the contact
    // and the tray names it until the user opens the window.
    void markUnread(const QByteArray &UserPort);
    // The marked windows, oldest arrival first.
    const QList<TSessionForm *> &unread() const { return m_unread; }
    // Opens the window of the oldest marked arrival, brought to the front by
    // activate; false when none is marked.
    bool openOldestUnread(const std::function<void(QWidget &window)> &activate);

private:
    TSessionForm *createSession(const ABuddy &buddy, qint64 historyFrom = 0);
    void showSession(TSessionForm &session, const std::function<void(QWidget &window)> &activate = {});
    void showUnread(TSessionForm &session);
    void unmark(TSessionForm &session);

    ConversationContext m_context;
    ContactTree &m_tree;
    QList<TSessionForm *> m_sessions;
    QList<TSessionForm *> m_unread;
    QList<QPointer<TSessionForm>> m_dying; // destroyed, not yet freed
};
