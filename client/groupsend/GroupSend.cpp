/*
 * Runs a group send from opening the window to the server's acknowledgement. The dialog lives on
 * the stack of actGroupSendExecute, is filled from the contact list and writes its line through
 * the connection while exec blocks. ConnectionLogin_Ok later turns the acknowledged request into a
 * success text and answers the server.
 */
#include "client/groupsend/GroupSend.h"

#include "client/contacts/ContactTree.h"
#include "client/groupsend/GroupSendLine.h"
#include "client/messaging/TBRV.h"
#include "common/ui/Dialogs.h"

using namespace Qt::StringLiterals;

GroupSend::GroupSend(TBRV &connection, const ContactTree &contacts, QWidget *window, Services services)
    : m_connection(connection)
    , m_contacts(contacts)
    , m_window(window)
    , m_services(std::move(services))
{
}

void GroupSend::actGroupSendExecute()
{
    TGroupSend dialog(
        m_connection, [this](const QByteArray &line) { return m_connection.sendOrDisconnect(line); }, m_services.clock,
        m_window);
    ActiveGroupSend = &dialog;
    // Cleared however the modal run ends, also by an error, before the window goes.
    struct ClearOnExit
    {
        // A reference, so the destructor resets the member itself; declared after dialog, the
        // guard is destroyed first.
        TGroupSend *&active;
        ~ClearOnExit() { active = nullptr; }
    } clear{ActiveGroupSend};
    for (const ContactNode *node : m_contacts.contactsInOrder())
        dialog.addContact(*node->Data.buddy());
    // With dialog as the context object, the connection ends with it and the captured reference
    // cannot outlive it.
    QObject::connect(&dialog, &TGroupSend::emoticonPageRequested, &dialog, [this, &dialog] {
        if (m_services.openEmoticons)
            m_services.openEmoticons(dialog);
    });
    QObject::connect(&dialog, &TGroupSend::reservedPageRequested, &dialog, [this, &dialog] {
        if (m_services.openReservedSends)
            m_services.openReservedSends(dialog);
    });
    dialog.exec();
}

bool GroupSend::ConnectionLogin_Ok(const QByteArray &request)
{
    const QString text = GroupSendLine::acknowledgement(request);
    if (text.isEmpty())
        return false;
    Dialogs::message(m_window, Dialogs::Icon::Information, text);
    m_connection.sendOrDisconnect("RC:");
    return true;
}
