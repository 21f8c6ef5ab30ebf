/*
 * Looks up a conversation window by its partner's UserPort and creates one from the contact tree
 * when there is none. m_sessions holds the live windows, and m_unread those among them whose
 * arrivals the tree and the tray have to mark. A mark is set by markUnread and goes when the
 * window emits seen, which leads to unmark. After a broken connection, holdAll is followed by
 * rebindAll once the tree is filled again, or by destroyAll, which moves the windows to m_dying
 * until they are freed.
 */
#include "client/conversations/ConversationController.h"

#include "client/contacts/ContactTree.h"
#include "client/conversations/ConversationPayload.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"

ConversationController::ConversationController(ConversationContext context, ContactTree &tree)
    : m_context(std::move(context))
    , m_tree(tree)
{
}

ConversationController::~ConversationController()
{
    // The windows borrow the context: none may outlive it.
    for (const QPointer<TSessionForm> &dying : std::as_const(m_dying))
        delete dying.data();
    // Done in the destructor's body, while m_context still exists: a dying window calls withdraw
    // and closeEmoticons through it.
    qDeleteAll(m_sessions);
}

TSessionForm *ConversationController::FindSession(const QByteArray &Port) const
{
    for (TSessionForm *session : m_sessions) {
        if (session->LGN.UserPort == Port)
            return session;
    }
    return nullptr;
}

// The new window stays hidden; showing it is up to the caller or to ReceiveText. A historyFrom of
// 0 asks for the recent entries instead of those from a certain id on.
TSessionForm *ConversationController::createSession(const ABuddy &buddy, qint64 historyFrom)
{
    auto *session = new TSessionForm(m_context);
    m_sessions.append(session);
    // Connected before the window can be shown, so its first showing already clears a mark. The
    // window is also the connection's context, so the connection ends with it.
    QObject::connect(session, &TSessionForm::seen, session, [this, session] { unmark(*session); });
    session->SetPartner(buddy.NickName, buddy.Phone, buddy.UserPort);
    if (m_context.earlierEntries)
        session->showEarlierHistory(m_context.earlierEntries(buddy.UserPort, historyFrom));
    return session;
}

void ConversationController::showSession(TSessionForm &session, const std::function<void(QWidget &window)> &activate)
{
    // The user asked for this window: a minimized one comes back.
    session.setWindowState(session.windowState() & ~Qt::WindowMinimized);
    session.show();
    session.raise();
    if (activate)
        activate(session);
    else
        session.activateWindow();
}

// The window must have counted the text already, as a count of zero marks nothing; ReceiveText
// counts before it announces. A marked window keeps its place: arrivals from A, B and A again
// leave the order A, B, with A's count raised.
void ConversationController::markUnread(const QByteArray &UserPort)
{
    TSessionForm *session = FindSession(UserPort);
    if (!session || session->unreadCount() == 0)
        return;
    if (!m_unread.contains(session))
        m_unread.append(session);
    showUnread(*session);
}

void ConversationController::showUnread(TSessionForm &session)
{
    m_tree.setUnread(session.LGN.UserPort, session.unreadCount());
    if (m_context.unreadChanged)
        m_context.unreadChanged();
}

void ConversationController::unmark(TSessionForm &session)
{
    // The window sets its count to zero before it emits seen, so showUnread passes 0 to the tree
    // and removes the mark there.
    if (m_unread.removeAll(&session) != 0)
        showUnread(session);
}

bool ConversationController::openOldestUnread(const std::function<void(QWidget &window)> &activate)
{
    if (m_unread.isEmpty())
        return false;
    // Showing or activating the window makes it emit seen, which takes it off the list. With A and
    // B marked, one call opens A and the next opens B.
    showSession(*m_unread.constFirst(), activate);
    return true;
}

bool ConversationController::openAtHistoryEntry(const QByteArray &contactKey, qint64 id)
{
    TSessionForm *session = FindSession(contactKey);
    if (!session) {
        const ContactNode *contact = m_tree.FindContactByPort(contactKey);
        if (!contact)
            return false;
        // A new window loads its history from this entry on, so that showHistoryEntry below can
        // find it.
        session = createSession(*contact->Data.buddy(), id);
    }
    showSession(*session);
    // An open window may not have loaded this entry. The result is ignored, since the contact's
    // window is shown either way.
    session->showHistoryEntry(id);
    return true;
}

void ConversationController::actSendTextExecute()
{
    const ContactNode *node = m_tree.selectedNode();
    if (!node || node->Data.kind() != ANodeData::Contact)
        return;
    const ABuddy &buddy = *node->Data.buddy();
    TSessionForm *session = FindSession(buddy.UserPort);
    if (session) {
        session->SetPartner(buddy.NickName, buddy.Phone, buddy.UserPort);
        session->setPartnerReachable(true); // a read-only window's contact is back
    } else
        session = createSession(buddy);
    showSession(*session);
}

void ConversationController::ConnectionMessage(const QByteArray &line)
{
    const ConversationPayload::Message message = ConversationPayload::message(line);
    if (TSessionForm *session = FindSession(message.key)) {
        session->ReceiveText(message.text);
        // A marked window's count follows, whatever announces the text.
        if (m_unread.contains(session))
            showUnread(*session);
        return;
    }
    const ContactNode *contact = m_tree.FindContactByPort(message.key);
    if (!contact)
        return; // not a contact: dropped without a notice
    // createSession reads the stored history before ReceiveText records the new text, so the text
    // does not appear twice.
    createSession(*contact->Data.buddy())->ReceiveText(message.text);
}

void ConversationController::ConnectionActiveMessage(const QByteArray &line)
{
    const QByteArray key = ConversationPayload::activeKey(line);
    if (TSessionForm *session = FindSession(key)) {
        session->SetPartner(session->LGN.NickName, session->LGN.Phone, session->LGN.UserPort);
        return;
    }
    if (const ContactNode *contact = m_tree.FindContactByPort(key))
        createSession(*contact->Data.buddy()); // stays hidden until a message comes
}

void ConversationController::destroyAll()
{
    // The lists are emptied before any window is touched: destroyLater ends dialogs, and code that
    // runs then must not find these windows here.
    const QList<TSessionForm *> sessions = m_sessions;
    m_sessions.clear();
    if (!m_unread.isEmpty()) {
        for (TSessionForm *session : std::exchange(m_unread, {}))
            m_tree.setUnread(session->LGN.UserPort, 0);
        if (m_context.unreadChanged)
            m_context.unreadChanged();
    }
    // Windows freed since the last call have left null pointers, which would otherwise pile up.
    m_dying.removeAll(nullptr);
    for (TSessionForm *session : sessions) {
        // Noted before destroyLater, so the destructor can free a window that is still waiting for
        // its handlers to return.
        m_dying.append(session);
        session->destroyLater();
    }
}

void ConversationController::holdAll()
{
    for (TSessionForm *session : std::as_const(m_sessions))
        session->setPartnerReachable(false);
}

// Needs the refilled tree. The windows keep copies of their contact's values, not pointers into
// the tree, so they survive the refill and are matched by UserPort.
void ConversationController::rebindAll()
{
    for (TSessionForm *session : std::as_const(m_sessions)) {
        if (const ContactNode *contact = m_tree.FindContactByPort(session->LGN.UserPort)) {
            const ABuddy &buddy = *contact->Data.buddy();
            session->SetPartner(buddy.NickName, buddy.Phone, buddy.UserPort);
            session->setPartnerReachable(true);
            // The tree was filled anew.
            if (m_unread.contains(session))
                showUnread(*session);
        } else {
            session->leaveReadOnly();
        }
    }
}

void ConversationController::setArrivalNotices(ArrivalNotices notices)
{
    // The windows refer to this same context, so open ones use the new notices from their next
    // arrival on.
    m_context.notices = std::move(notices);
}
