#pragma once

#include "client/contacts/ContactRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>
#include <mutex>
#include <vector>

// A node of the contact tree; it owns its tag and the record the tag holds.
class ContactNode : public QTreeWidgetItem
{
public:
    explicit ContactNode(ANodeData data);

    ANodeData Data;
};

// The contact tree TVuserlist: the only store of the signed-in user's groups
// and contacts. Group nodes are roots; a contact is the child of its group's
// node or a root node; order is insertion order.
class ContactTree : public QTreeWidget
{
    Q_OBJECT

public:
    // The format of a drag started in the tree.
    static const QString nodeMimeType;
    // The most groups and contacts the tree holds; a server's list past them
    // is refused.
    static constexpr int maxGroups = 10000;
    static constexpr int maxContacts = 10000;

    explicit ContactTree(std::mutex &treeLock, QWidget *parent = nullptr);

    // Appends a root node for the group.
    ContactNode *addGroup(const AGroup &group);
    // Appends a root node for each group, in order, in one insertion.
    void addGroups(const std::vector<AGroup> &groups);
    // Appends the contact under the first group node of its number, raising
    // that group's count; a contact of group 0, or whose group has no node,
    // becomes a root node.
    ContactNode *addContact(const ABuddy &buddy);
    // Places the contacts as addContact does one by one, group by group,
    // each group's caption set once.
    void addContacts(const std::vector<ABuddy> &contacts);

    // Empties the tree at once; the nodes are freed once no handler of the
    // window waits in a nested loop (WindowHold).
    void ClearContactTree();
    // First contact node, in display order, whose UserPort equals port exactly.
    ContactNode *FindContactByPort(const QByteArray &port) const;
    // The selected node, or none.
    ContactNode *selectedNode() const;
    // Every contact node in display order.
    QList<ContactNode *> contactsInOrder() const;
    // Sets a group node's caption from its record.
    static void setGroupCaption(ContactNode *groupNode);
    // Every node in display order: each root followed by its children.
    QList<ContactNode *> nodesInOrder() const;
    int groupCount() const { return int(m_groupCount); }
    int contactCount() const { return int(m_contactCount); }

    // True while node is one of the tree's nodes. A handler that waited for
    // the user asks before touching its node: a disconnect meanwhile clears
    // the tree.
    bool holds(const QTreeWidgetItem *node) const;
    // The node whose text lies under pos (viewport coordinates); none on an
    // icon, the indent or empty space.
    ContactNode *nodeTextAt(const QPoint &pos) const;

    // Marks the contact's nodes as holding count unread texts, in their
    // font, icon and accessible description; 0 clears the mark.
    void setUnread(const QByteArray &port, int count);

    // Makes the contact the last child of the group node: both groups' counts
    // and captions follow, and the contact takes the group's number.
    void moveContact(ContactNode *contact, ContactNode *groupNode);
    // Deletes a contact node and its record; its group counts one less.
    void removeContact(ContactNode *contact);
    // Deletes a group node and its record; the caller has made sure that
    // no contact is under it.
    void removeGroup(ContactNode *groupNode);

    // Drops inside the tree: whether the dragged node (the selected one) may
    // land on the node under the mouse (none over empty space), and the
    // landing. Until they are set every drop is refused.
    void setDropRule(std::function<bool(ContactNode *target)> accepts, std::function<void(ContactNode *target)> land);

Q_SIGNALS:
    // A mouse button was released over the tree (viewport coordinates).
    void mouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos);
    // Enter on the current node, as a double click would be.
    void enterPressed();
    // Shift+F10 or the Menu key: the current node's popup menu is wanted.
    void menuKeyPressed();

protected:
    // A drag carries the selected node and nothing else: Qt's own item moves
    // never take place.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ContactNode *newGroupNode(const AGroup &group);
    ContactNode *newContactNode(const ABuddy &buddy) const;
    ContactNode *findGroupNode(std::int32_t groupNum) const;
    // Keeps the contacts of one port with the first in display order in front.
    void indexContact(ContactNode *contact);
    void unindexContact(ContactNode *contact);
    void reorderPort(QList<ContactNode *> &nodes) const;
    void forgetIndexes();
    // The drop target at pos when the drag came from this tree and the rule
    // accepts it; otherwise false.
    bool acceptsDrop(const QDropEvent *event, ContactNode **target) const;

    std::mutex &m_treeLock;
    QIcon m_groupIcon;
    QIcon m_contactIcon;
    QIcon m_unreadIcon;
    std::function<bool(ContactNode *)> m_dropAccepts;
    std::function<void(ContactNode *)> m_dropLand;
    // Lookups by key, so that no server line walks or copies the whole tree.
    // Groups of one number in root order; contacts of one port with the first
    // in display order in front.
    QHash<std::int32_t, QList<ContactNode *>> m_groupsByNum;
    QHash<QByteArray, QList<ContactNode *>> m_contactsByPort;
    QSet<const QTreeWidgetItem *> m_nodes;
    qsizetype m_groupCount = 0;
    qsizetype m_contactCount = 0;
};
