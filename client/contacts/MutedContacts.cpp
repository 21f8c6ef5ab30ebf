#include "client/contacts/MutedContacts.h"

#include "client/contacts/ContactTree.h"

#include <QAction>
#include <QMenu>

MutedContacts::MutedContacts(QSet<QByteArray> &ports, ContactTree &tree, QMenu &spUser, QAction &actMuteUser,
                             std::function<void()> saved, QObject *parent)
    : QObject(parent)
    , m_ports(ports)
    , m_tree(tree)
    , m_action(actMuteUser)
    , m_saved(std::move(saved))
{
    m_action.setCheckable(true);
    // Whichever way the menu opens (mouse or keyboard), it shows the state of
    // the contact it was opened on.
    connect(&spUser, &QMenu::aboutToShow, this, &MutedContacts::spUserAboutToShow);
    connect(&m_action, &QAction::triggered, this, &MutedContacts::actMuteUserExecute);
}

void MutedContacts::spUserAboutToShow()
{
    const ContactNode *node = m_tree.selectedNode();
    const bool contact = node && node->Data.kind() == ANodeData::Contact;
    m_menuPort = contact ? node->Data.buddy()->UserPort : QByteArray();
    // A contact without a user port cannot be told apart in the settings.
    m_action.setEnabled(!m_menuPort.isEmpty());
    m_action.setChecked(isMuted(m_menuPort));
}

void MutedContacts::actMuteUserExecute(bool muted)
{
    if (m_menuPort.isEmpty())
        return;
    if (muted)
        m_ports.insert(m_menuPort);
    else
        m_ports.remove(m_menuPort);
    if (m_saved)
        m_saved();
}
