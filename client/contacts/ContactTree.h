#pragma once

#include "client/contacts/ContactRecords.h"

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <mutex>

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
    explicit ContactTree(std::mutex &treeLock, QWidget *parent = nullptr);

    // Appends a root node for the group.
    ContactNode *addGroup(const AGroup &group);
    // Appends the contact under the first group node of its number, raising
    // that group's count; a contact of group 0, or whose group has no node,
    // becomes a root node.
    ContactNode *addContact(const ABuddy &buddy);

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

private:
    ContactNode *findGroupNode(std::int32_t groupNum) const;

    std::mutex &TreeLock;
    QIcon groupIcon;
    QIcon contactIcon;
};
