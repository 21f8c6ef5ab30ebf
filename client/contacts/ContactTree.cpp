#include "client/contacts/ContactTree.h"

#include "common/Cp949.h"
#include "common/ui/WindowHold.h"

#include <QHeaderView>

namespace {

// Nodes taken out of the tree, freed with this object.
class TakenNodes : public QObject
{
public:
    TakenNodes(QList<QTreeWidgetItem *> nodes, QObject *parent)
        : QObject(parent)
        , m_nodes(std::move(nodes))
    {
    }
    ~TakenNodes() override { qDeleteAll(m_nodes); }

private:
    QList<QTreeWidgetItem *> m_nodes;
};

QString captionFor(const AGroup &group)
{
    QString caption = Cp949::decodeLenient(group.GroupName);
    if (group.Count != 0)
        caption += QStringLiteral(" (%1)").arg(group.Count);
    return caption;
}

} // namespace

ContactNode::ContactNode(ANodeData data)
    : Data(std::move(data))
{
}

ContactTree::ContactTree(std::mutex &treeLock, QWidget *parent)
    : QTreeWidget(parent)
    , TreeLock(treeLock)
    , groupIcon(QStringLiteral(":/assets/group.png"))
    , contactIcon(QStringLiteral(":/assets/contact.png"))
{
    setObjectName(QStringLiteral("TVuserlist"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(4, 4, 4, 4);
    setDragEnabled(true);
}

ContactNode *ContactTree::addGroup(const AGroup &group)
{
    auto *node = new ContactNode(ANodeData{group});
    node->setText(0, captionFor(group));
    {
        std::lock_guard lock(TreeLock);
        addTopLevelItem(node);
        node->setIcon(0, groupIcon);
    }
    return node;
}

ContactNode *ContactTree::addContact(const ABuddy &buddy)
{
    auto *node = new ContactNode(ANodeData{buddy});
    node->setText(0, Cp949::decodeLenient(buddy.NickName));
    {
        std::lock_guard lock(TreeLock);
        ContactNode *groupNode = buddy.GroupNum != 0 ? findGroupNode(buddy.GroupNum) : nullptr;
        if (groupNode) {
            groupNode->Data.group()->Count += 1;
            groupNode->addChild(node);
            setGroupCaption(groupNode);
        } else {
            addTopLevelItem(node);
        }
        node->setIcon(0, contactIcon);
    }
    return node;
}

void ContactTree::ClearContactTree()
{
    // The nodes leave the tree at once; a handler that holds one across a
    // nested loop finds it gone (treeWidget() is null) and it is freed, with
    // its tag and record, after that handler has returned.
    WindowHold::release(new TakenNodes(invisibleRootItem()->takeChildren(), this), this);
}

ContactNode *ContactTree::FindContactByPort(const QByteArray &port) const
{
    for (ContactNode *node : nodesInOrder()) {
        const ABuddy *buddy = node->Data.buddy();
        if (buddy && buddy->UserPort == port)
            return node;
    }
    return nullptr;
}

ContactNode *ContactTree::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : static_cast<ContactNode *>(selected.first());
}

QList<ContactNode *> ContactTree::contactsInOrder() const
{
    QList<ContactNode *> contacts;
    for (ContactNode *node : nodesInOrder())
        if (node->Data.kind() == ANodeData::Contact)
            contacts.append(node);
    return contacts;
}

void ContactTree::setGroupCaption(ContactNode *groupNode)
{
    groupNode->setText(0, captionFor(*groupNode->Data.group()));
}

QList<ContactNode *> ContactTree::nodesInOrder() const
{
    QList<ContactNode *> nodes;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *root = static_cast<ContactNode *>(topLevelItem(i));
        nodes.append(root);
        for (int j = 0; j < root->childCount(); ++j)
            nodes.append(static_cast<ContactNode *>(root->child(j)));
    }
    return nodes;
}

ContactNode *ContactTree::findGroupNode(std::int32_t groupNum) const
{
    // Group nodes are roots, so the roots in order are all there is to visit.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *node = static_cast<ContactNode *>(topLevelItem(i));
        const AGroup *group = node->Data.group();
        if (group && group->GroupNum == groupNum)
            return node;
    }
    return nullptr;
}
