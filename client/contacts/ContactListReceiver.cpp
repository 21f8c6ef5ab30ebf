#include "client/contacts/ContactListReceiver.h"

#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"
#include "common/ConversionError.h"

#include <vector>

ContactListReceiver::ContactListReceiver(TBRV &connection, ContactTree &tree, std::function<void()> completeSignIn)
    : m_connection(connection)
    , m_tree(tree)
    , m_completeSignIn(std::move(completeSignIn))
{
}

void ContactListReceiver::requestGroupList()
{
    // A repeated acknowledgement asks again, but only one list is taken.
    if (m_awaited == Awaited::Nothing)
        m_awaited = Awaited::GroupList;
    m_connection.sendOrDisconnect("GC:");
}

void ContactListReceiver::reset()
{
    m_awaited = Awaited::Nothing;
}

void ContactListReceiver::ConnectionActiveGroupList(const QByteArray &line)
{
    // The lists are taken only while signing in; the tree is never rebuilt.
    if (m_connection.State != LoggingIn || m_awaited != Awaited::GroupList)
        return;
    m_awaited = Awaited::ContactList;
    std::vector<AGroup> groups;
    try {
        readGroupList(line, [&](AGroup group) {
            if (m_tree.groupCount() + qsizetype(groups.size()) >= ContactTree::maxGroups)
                throw ConversionError("the group list holds more than 10000 groups");
            groups.push_back(std::move(group));
        });
    } catch (const ConversionError &) {
        m_tree.addGroups(groups); // the groups read before the fault keep their nodes
        throw;
    }
    m_tree.addGroups(groups);
    m_connection.sendOrDisconnect("AC:");
}

void ContactListReceiver::ConnectionActiveList(const QByteArray &line)
{
    if (m_connection.State != LoggingIn || m_awaited != Awaited::ContactList)
        return;
    m_awaited = Awaited::Done;
    std::vector<ABuddy> contacts;
    try {
        readContactList(line, [&](ABuddy buddy) {
            if (m_tree.contactCount() + qsizetype(contacts.size()) >= ContactTree::maxContacts)
                throw ConversionError("the contact list holds more than 10000 contacts");
            contacts.push_back(std::move(buddy));
        });
    } catch (const ConversionError &) {
        m_tree.addContacts(contacts); // the contacts read before the fault keep their nodes
        throw;
    }
    m_tree.addContacts(contacts);
    m_tree.expandAll();
    m_completeSignIn();
}
