#pragma once

#include <QByteArray>
#include <functional>

class ContactTree;
class TBRV;

// Takes in the group list and the contact list that complete a sign-in: one
// "GR:", the answer to "GC:", then one "AC:", the answer to "AC:". Any other
// list line is ignored, so a server cannot grow the tree by repeating them.
class ContactListReceiver
{
public:
    struct Services
    {
        // Sends a line; a failed send ends the connection.
        std::function<void(const QByteArray &)> sendOrDisconnect;
        // Moves the connection to signed in and asks for the recharge count.
        std::function<void()> completeSignIn;
    };

    ContactListReceiver(TBRV &connection, ContactTree &tree, Services services);

    // Sends "GC:"; the group list that answers it is the one taken.
    void requestGroupList();
    // A new connection: nothing asked, nothing taken yet.
    void reset();

    void ConnectionActiveGroupList();
    void ConnectionActiveList();

private:
    enum class Awaited { Nothing, GroupList, ContactList, Done };

    TBRV &m_connection;
    ContactTree &m_tree;
    Services m_services;
    Awaited m_awaited = Awaited::Nothing;
};
