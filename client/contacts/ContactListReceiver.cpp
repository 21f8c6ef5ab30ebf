#include "client/contacts/ContactListReceiver.h"

#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"

ContactListReceiver::ContactListReceiver(TBRV &connection, ContactTree &tree, Services services)
    : Connection(connection)
    , TVuserlist(tree)
    , services(std::move(services))
{
}

void ContactListReceiver::ConnectionActiveGroupList()
{
    // The lists are taken only while signing in; the tree is never rebuilt.
    if (Connection.State != LoggingIn)
        return;
    readGroupList(Connection.Msg, [this](AGroup group) { TVuserlist.addGroup(group); });
    services.sendOrDisconnect("AC:");
}

void ContactListReceiver::ConnectionActiveList()
{
    if (Connection.State != LoggingIn)
        return;
    readContactList(Connection.Msg, [this](ABuddy buddy) { TVuserlist.addContact(buddy); });
    TVuserlist.expandAll();
    services.completeSignIn();
}
