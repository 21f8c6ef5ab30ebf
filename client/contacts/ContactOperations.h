#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <deque>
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
    // Longest group name in code page 949 bytes.
    static constexpr qsizetype maxGroupNameBytes = 64;

    // One addition of a contact, as typed; the virtual number comes with the
    // server's request for a confirmation.
    struct AddRequest
    {
        QByteArray nation; // the nation text, "한국"
        QByteArray preNum;
        QByteArray number;
        QByteArray nickName;
        QByteArray vtNumber;
    };

    ContactOperations(TBRV &connection, ContactOperationsView view);

    // Sends "UN:" for the addition; its answer is the next "P:" that no
    // earlier request waits for.
    void requestAdd(const AddRequest &request);
    // Sends "GA:"; the group appears with the "GG:" that answers it.
    void requestGroup(const QByteArray &name);
    // Requests of a connection that ended wait for nothing any more.
    void forgetRequests();
    // Called with the user port of each contact the user deleted, after the deletion.
    void setContactDeleted(std::function<void(const QByteArray &userPort)> deleted)
    {
        m_contactDeleted = std::move(deleted);
    }

    void actAddUserExecute();
    void actMemberInfoExecute();
    void actDeleteUserExecute();
    void actNewGroupExecute();
    void actRenameGroupExecute();
    void actDeleteGroupExecute();

    // Server events, on the UI thread.
    void ConnectionUserAdd(const QByteArray &line);
    void ConnectionGroupAdd(const QByteArray &line);

    // The tree's handlers.
    void TVuserlistMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos);
    // The popup menu of the selected node, opened from the keyboard beside the node.
    void TVuserlistMenuKey();
    bool TVuserlistDragOver(ContactNode *target) const;
    void TVuserlistDragDrop(ContactNode *target);
    // The main menu's contact entries follow the selection while signed in.
    void contactsMenuAboutToShow();

private:
    void popupFor(ContactNode *node, const QPoint &globalPos, bool byKeyboard);
    void openConfirmation(const AddRequest &request);
    void registerContact(const AddRequest &request, const QByteArray &userPort);
    void showAddError(const QByteArray &received);
    // The selected node when it is a contact, or a group; else none.
    ContactNode *selectedContact() const;
    ContactNode *selectedGroup() const;

    TBRV &m_connection;
    ContactOperationsView m_view;
    // Requests whose answers are awaited, oldest first: the server answers
    // them in the order they were sent, on the one connection.
    std::deque<AddRequest> m_pendingAdds;   // "UN:" and "UK:", each answered by "P:"
    std::deque<QByteArray> m_pendingGroups; // "GA:", each answered by "GG:"
    std::function<void(const QByteArray &userPort)> m_contactDeleted;
};
