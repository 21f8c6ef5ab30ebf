#include "client/contacts/ContactTree.h"

#include "common/Cp949.h"
#include "common/ui/WindowHold.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// The delegate the tree paints with, asked where an item's text is drawn.
class NodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QRect textRect(QStyleOptionViewItem option, const QModelIndex &index, const QWidget *view) const
    {
        initStyleOption(&option, index);
        const QStyle *style = view->style();
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        // The area runs to the row's end; the text covers only its own width.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
        const int width = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
        return QRect(area.left(), area.top(), qMin(width, area.width()), area.height());
    }
};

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
        caption += u" (%1)"_s.arg(group.Count);
    return caption;
}

} // namespace

ContactNode::ContactNode(ANodeData data)
    : Data(std::move(data))
{
}

ContactTree::ContactTree(std::mutex &treeLock, QWidget *parent)
    : QTreeWidget(parent)
    , m_treeLock(treeLock)
    , m_groupIcon(u":/assets/group.png"_s)
    , m_contactIcon(u":/assets/contact.png"_s)
{
    setObjectName(u"TVuserlist"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(19);
    // Every row is one icon and one line of the same font; with thousands of
    // contacts the view then lays out without asking each row for its size.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(4, 4, 4, 4);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setItemDelegate(new NodeDelegate(this));
}

const QString ContactTree::nodeMimeType = u"application/x-brastovel-contact-node"_s;

ContactNode *ContactTree::addGroup(const AGroup &group)
{
    auto *node = new ContactNode(ANodeData{group});
    node->setText(0, captionFor(group));
    {
        std::lock_guard lock(m_treeLock);
        addTopLevelItem(node);
        node->setIcon(0, m_groupIcon);
    }
    return node;
}

ContactNode *ContactTree::addContact(const ABuddy &buddy)
{
    auto *node = new ContactNode(ANodeData{buddy});
    node->setText(0, Cp949::decodeLenient(buddy.NickName));
    {
        std::lock_guard lock(m_treeLock);
        ContactNode *groupNode = buddy.GroupNum != 0 ? findGroupNode(buddy.GroupNum) : nullptr;
        if (groupNode) {
            groupNode->Data.group()->Count += 1;
            groupNode->addChild(node);
            setGroupCaption(groupNode);
        } else {
            addTopLevelItem(node);
        }
        node->setIcon(0, m_contactIcon);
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

bool ContactTree::holds(const QTreeWidgetItem *node) const
{
    // Compares pointers only: a node that is gone must not be dereferenced.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *root = topLevelItem(i);
        if (root == node)
            return true;
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j) == node)
                return true;
    }
    return false;
}

ContactNode *ContactTree::nodeTextAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const auto *delegate = static_cast<const NodeDelegate *>(itemDelegate());
    if (!delegate->textRect(option, index, this).contains(pos))
        return nullptr;
    return static_cast<ContactNode *>(itemFromIndex(index));
}

void ContactTree::moveContact(ContactNode *contact, ContactNode *groupNode)
{
    const bool selected = contact->isSelected();
    if (auto *oldGroup = static_cast<ContactNode *>(contact->parent())) {
        oldGroup->Data.group()->Count -= 1;
        setGroupCaption(oldGroup);
        oldGroup->removeChild(contact);
    } else {
        takeTopLevelItem(indexOfTopLevelItem(contact));
    }
    AGroup *group = groupNode->Data.group();
    group->Count += 1;
    setGroupCaption(groupNode);
    groupNode->addChild(contact);
    contact->Data.buddy()->GroupNum = group->GroupNum;
    // The moved contact stays in sight, and selected when it was.
    groupNode->setExpanded(true);
    if (selected)
        setCurrentItem(contact);
}

void ContactTree::removeContact(ContactNode *contact)
{
    if (auto *group = static_cast<ContactNode *>(contact->parent())) {
        group->Data.group()->Count -= 1;
        setGroupCaption(group);
    }
    delete contact;
}

void ContactTree::removeGroup(ContactNode *groupNode)
{
    delete groupNode;
}

void ContactTree::startDrag(Qt::DropActions)
{
    ContactNode *node = selectedNode();
    if (!node)
        return;
    auto *data = new QMimeData;
    data->setData(nodeMimeType, QByteArray());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(node->icon(0).pixmap(iconSize()));
    drag->exec(Qt::MoveAction);
}

void ContactTree::setDropRule(std::function<bool(ContactNode *)> accepts, std::function<void(ContactNode *)> land)
{
    m_dropAccepts = std::move(accepts);
    m_dropLand = std::move(land);
}

bool ContactTree::acceptsDrop(const QDropEvent *event, ContactNode **target) const
{
    if (event->source() != this || !event->mimeData()->hasFormat(nodeMimeType) || !m_dropAccepts)
        return false;
    *target = static_cast<ContactNode *>(itemAt(event->position().toPoint()));
    return m_dropAccepts(*target);
}

void ContactTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Entered once; each move then decides.
    if (event->source() == this && event->mimeData()->hasFormat(nodeMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContactTree::dragMoveEvent(QDragMoveEvent *event)
{
    ContactNode *target = nullptr;
    if (acceptsDrop(event, &target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContactTree::dropEvent(QDropEvent *event)
{
    ContactNode *target = nullptr;
    if (!acceptsDrop(event, &target)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropLand(target);
}

void ContactTree::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    const QPoint pos = event->position().toPoint();
    const QPoint globalPos = event->globalPosition().toPoint();
    QTreeWidget::mouseReleaseEvent(event);
    Q_EMIT mouseUp(button, pos, globalPos);
}
