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
    // completeSignIn moves the connection to signed in and asks for the recharge count.
    ContactListReceiver(TBRV &connection, ContactTree &tree, std::function<void()> completeSignIn);

    // Sends "GC:"; the group list that answers it is the one taken.
    void requestGroupList();
    // A new connection: nothing asked, nothing taken yet.
    void reset();

    void ConnectionActiveGroupList(const QByteArray &line);
    void ConnectionActiveList(const QByteArray &line);

private:
    enum class Awaited { Nothing, GroupList, ContactList, Done };

    TBRV &m_connection;
    ContactTree &m_tree;
    std::function<void()> m_completeSignIn;
    Awaited m_awaited = Awaited::Nothing;
};
