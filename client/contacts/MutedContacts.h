#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <functional>

class ContactTree;
class QAction;
class QMenu;

// The contacts whose arrivals make no sound and show no popup, by user port,
// and the contact popup menu's checkable entry that switches the one the
// menu was opened on. Every change is handed to saved at once.
class MutedContacts : public QObject
{
    Q_OBJECT

public:
    // ports is the settings field the store loads and saves.
    MutedContacts(QSet<QByteArray> &ports, ContactTree &tree, QMenu &spUser, QAction &actMuteUser,
                  std::function<void()> saved, QObject *parent = nullptr);

    bool isMuted(const QByteArray &UserPort) const { return m_ports.contains(UserPort); }

private:
    void spUserAboutToShow();
    void actMuteUserExecute(bool muted);

    QSet<QByteArray> &m_ports;
    ContactTree &m_tree;
    QAction &m_action;
    std::function<void()> m_saved;
    QByteArray m_menuPort; // the contact the menu was opened on
};
