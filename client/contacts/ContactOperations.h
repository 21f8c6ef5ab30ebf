#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <functional>

class ContactNode;
class ContactTree;
class QAction;
class QMenu;
class QWidget;
class TBRV;

// The main window's pieces that the contact and group operations use.
struct ContactOperationsView
{
    QWidget *window = nullptr;
    ContactTree *TVuserlist = nullptr;
    QMenu *spGroup = nullptr;
    QMenu *spUser = nullptr;
    // The main menu's "대화상대(&C)" and its entries that follow the selection.
    QMenu *contactsMenu = nullptr;
    QAction *miSend = nullptr;
    QAction *miMemberInfo = nullptr;
    QAction *miDeleteUser = nullptr;
    QAction *miRenameGroup = nullptr;
    QAction *miDeleteGroup = nullptr;
    // The actions run here.
    QAction *actAddUser = nullptr;
    QAction *actMemberInfo = nullptr;
    QAction *actDeleteUser = nullptr;
    QAction *actNewGroup = nullptr;
    QAction *actRenameGroup = nullptr;
    QAction *actDeleteGroup = nullptr;
};

// Adding, confirming, editing and deleting contacts; creating, renaming and
// deleting groups; moving a contact to another group by dragging it; the
// tree's popup menus. Each operation changes the tree, then sends its
// command; only an addition and a new group wait for the server's answer.
class ContactOperations : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // Sends a line; a failed send ends the connection.
        std::function<void(const QByteArray &)> sendOrDisconnect;
    };

    // Longest group name in code page 949 bytes.
    static constexpr qsizetype maxGroupNameBytes = 64;

    ContactOperations(TBRV &connection, ContactOperationsView view, Services services);

    void actAddUserExecute();
    void actMemberInfoExecute();
    void actDeleteUserExecute();
    void actNewGroupExecute();
    void actRenameGroupExecute();
    void actDeleteGroupExecute();

    // Server events, on the UI thread.
    void ConnectionUserAdd();
    void ConnectionGroupAdd();

    // The tree's handlers.
    void TVuserlistMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos);
    bool TVuserlistDragOver(ContactNode *target) const;
    void TVuserlistDragDrop(ContactNode *target);
    // The main menu's contact entries follow the selection while signed in.
    void contactsMenuAboutToShow();

private:
    void openConfirmation();
    void registerContact(const QByteArray &userPort);
    // The selected node when it is a contact, or a group; else none.
    ContactNode *selectedContact() const;
    ContactNode *selectedGroup() const;

    TBRV &m_connection;
    ContactOperationsView m_view;
    Services m_services;
};
