#pragma once

#include "client/conversations/ConversationContext.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class ContactTree;
class TSessionForm;
struct ABuddy;

// The conversation windows: opening them from the contact list, routing the
// server's "H:" and "active:" lines to them, and destroying them all when
// the connection ends. Owns every window.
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

    // Replaces the sound and popup, for tests.
    void setArrivalNotices(ArrivalNotices notices);

private:
    TSessionForm *createSession(const ABuddy &buddy);

    ConversationContext m_context;
    ContactTree &m_tree;
    QList<TSessionForm *> m_sessions;
    QList<QPointer<TSessionForm>> m_dying; // destroyed, not yet freed
};
