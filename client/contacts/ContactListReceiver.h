#pragma once

#include <QByteArray>
#include <functional>

class ContactTree;
class TBRV;

// Takes in the group list and the contact list that complete a sign-in.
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

    void ConnectionActiveGroupList();
    void ConnectionActiveList();

private:
    TBRV &m_connection;
    ContactTree &m_tree;
    Services m_services;
};
