#include "client/contacts/ContactListReceiver.h"

#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"

ContactListReceiver::ContactListReceiver(TBRV &connection, ContactTree &tree, Services services)
    : m_connection(connection)
    , m_tree(tree)
    , m_services(std::move(services))
{
}

void ContactListReceiver::ConnectionActiveGroupList()
{
    // The lists are taken only while signing in; the tree is never rebuilt.
    if (m_connection.State != LoggingIn)
        return;
    readGroupList(m_connection.Msg, [this](AGroup group) { m_tree.addGroup(group); });
    m_services.sendOrDisconnect("AC:");
}

void ContactListReceiver::ConnectionActiveList()
{
    if (m_connection.State != LoggingIn)
        return;
    readContactList(m_connection.Msg, [this](ABuddy buddy) { m_tree.addContact(buddy); });
    m_tree.expandAll();
    m_services.completeSignIn();
}
