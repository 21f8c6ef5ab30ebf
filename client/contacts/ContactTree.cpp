#include "client/contacts/ContactTree.h"

#include "common/Cp949.h"
#include "common/ui/Art.h"
#include "common/ui/WindowHold.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The delegate the tree paints with, asked where an item's text is drawn.
// The style lays out and elides each row's text anew at every paint, which
// costs most of a repaint of thousands of rows; the row is drawn here with
// its text laid out once per text, font and width.
class NodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.direction != Qt::LeftToRight || (opt.features & QStyleOptionViewItem::WrapText)
            || (opt.state & QStyle::State_Editing) || !(opt.displayAlignment & Qt::AlignLeft)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget *view = opt.widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        const QString text = opt.text;
        // Background, icon and focus frame as the style draws them; the text
        // area does not depend on the text.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        if (text.isEmpty())
            return;

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).adjusted(margin, 0, -margin, 0);
        const QStaticText &line = laidOut(text, opt.font, area.width(), opt.textElideMode);

        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QPalette::ColorRole role =
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        const int height = QFontMetrics(opt.font).height();
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment & Qt::AlignVertical_Mask,
                                                 QSize(area.width(), height), area);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, role));
        painter->drawStaticText(placed.topLeft(), line);
        painter->restore();
    }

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

private:
    struct Line
    {
        QFont font;
        int width = 0;
        Qt::TextElideMode elide = Qt::ElideRight;
        QStaticText text;
    };

    const QStaticText &laidOut(const QString &text, const QFont &font, int width, Qt::TextElideMode elide) const
    {
        // Captions change with counts and renames; an old one is not kept forever.
        if (m_lines.size() > maxLines)
            m_lines.clear();
        Line &line = m_lines[text];
        if (line.width != width || line.elide != elide || line.font != font || line.text.text().isEmpty()) {
            line.font = font;
            line.width = width;
            line.elide = elide;
            // Names come from other people: never read as markup.
            line.text.setTextFormat(Qt::PlainText);
            line.text.setPerformanceHint(QStaticText::AggressiveCaching);
            line.text.setText(QFontMetrics(font).elidedText(text, elide, width));
            line.text.prepare(QTransform(), font);
        }
        return line.text;
    }

    static constexpr qsizetype maxLines = 20000;
    mutable QHash<QString, Line> m_lines;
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

// Where a node shows: its root's row, then its row under that root (-1 for
// the root itself).
std::pair<int, int> displayPosition(const QTreeWidget &tree, QTreeWidgetItem *node)
{
    if (QTreeWidgetItem *parent = node->parent())
        return {tree.indexOfTopLevelItem(parent), parent->indexOfChild(node)};
    return {tree.indexOfTopLevelItem(node), -1};
}

QString captionFor(const AGroup &group)
{
    QString caption = Cp949::decodeLenient(group.GroupName);
    if (group.Count != 0)
        caption += u" (%1)"_s.arg(group.Count);
    return caption;
}

// The contact's picture with a dot in its corner, as unread counts are drawn.
QIcon withUnreadDot(const QIcon &icon)
{
    QIcon marked;
    for (const QSize &size : icon.availableSizes()) {
        QPixmap pixmap = icon.pixmap(size, 1.0);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 60, 30));
        const qreal diameter = size.width() * 0.5;
        painter.drawEllipse(QRectF(size.width() - diameter, 0, diameter, diameter));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

} // namespace

ContactNode::ContactNode(ANodeData data)
    : Data(std::move(data))
{
}

ContactTree::ContactTree(std::mutex &treeLock, QWidget *parent)
    : QTreeWidget(parent)
    , m_treeLock(treeLock)
    , m_groupIcon(Art::icon(u"group"_s))
    , m_contactIcon(Art::icon(u"contact"_s))
    , m_unreadIcon(withUnreadDot(m_contactIcon))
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

ContactNode *ContactTree::newGroupNode(const AGroup &group)
{
    auto *node = new ContactNode(ANodeData{group});
    node->setText(0, captionFor(group));
    node->setIcon(0, m_groupIcon);
    m_groupsByNum[group.GroupNum].append(node);
    m_nodes.insert(node);
    ++m_groupCount;
    return node;
}

ContactNode *ContactTree::addGroup(const AGroup &group)
{
    ContactNode *node = newGroupNode(group);
    std::lock_guard lock(m_treeLock);
    addTopLevelItem(node);
    return node;
}

void ContactTree::addGroups(const std::vector<AGroup> &groups)
{
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(qsizetype(groups.size()));
    for (const AGroup &group : groups)
        nodes.append(newGroupNode(group));
    // One insertion: the view takes in a long list at once, not row by row.
    std::lock_guard lock(m_treeLock);
    addTopLevelItems(nodes);
}

ContactNode *ContactTree::newContactNode(const ABuddy &buddy) const
{
    auto *node = new ContactNode(ANodeData{buddy});
    node->setText(0, Cp949::decodeLenient(buddy.NickName));
    node->setIcon(0, m_contactIcon);
    // Without this, expanding the whole tree records every contact as an
    // expanded parent, and each layout and removal walks them all.
    node->setFlags(node->flags() | Qt::ItemNeverHasChildren);
    return node;
}

ContactNode *ContactTree::addContact(const ABuddy &buddy)
{
    ContactNode *node = newContactNode(buddy);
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
    }
    indexContact(node);
    return node;
}

void ContactTree::addContacts(const std::vector<ABuddy> &contacts)
{
    QList<ContactNode *> nodes;
    QHash<ContactNode *, QList<QTreeWidgetItem *>> byGroup;
    QList<QTreeWidgetItem *> roots;
    for (const ABuddy &buddy : contacts) {
        ContactNode *node = newContactNode(buddy);
        ContactNode *groupNode = buddy.GroupNum != 0 ? findGroupNode(buddy.GroupNum) : nullptr;
        (groupNode ? byGroup[groupNode] : roots).append(node);
        nodes.append(node);
    }
    {
        std::lock_guard lock(m_treeLock);
        for (auto group = byGroup.begin(); group != byGroup.end(); ++group) {
            group.key()->Data.group()->Count += int(group->size());
            group.key()->addChildren(*group);
            setGroupCaption(group.key());
        }
        addTopLevelItems(roots);
    }
    for (ContactNode *node : nodes)
        indexContact(node);
}

void ContactTree::ClearContactTree()
{
    // The nodes leave the tree at once; a handler that holds one across a
    // nested loop finds it gone (treeWidget() is null) and it is freed, with
    // its tag and record, after that handler has returned.
    WindowHold::release(new TakenNodes(invisibleRootItem()->takeChildren(), this), this);
    forgetIndexes();
}

void ContactTree::forgetIndexes()
{
    m_groupsByNum.clear();
    m_contactsByPort.clear();
    m_nodes.clear();
    m_groupCount = 0;
    m_contactCount = 0;
}

void ContactTree::indexContact(ContactNode *contact)
{
    QList<ContactNode *> &nodes = m_contactsByPort[contact->Data.buddy()->UserPort];
    nodes.append(contact);
    // Only a port that repeats costs a look at where its nodes are, and a
    // root contact, appended last, never comes first.
    if (nodes.size() > 1 && contact->parent()
        && displayPosition(*this, contact) < displayPosition(*this, nodes.front()))
        nodes.move(nodes.size() - 1, 0);
    m_nodes.insert(contact);
    ++m_contactCount;
}

void ContactTree::unindexContact(ContactNode *contact)
{
    const auto found = m_contactsByPort.find(contact->Data.buddy()->UserPort);
    const bool wasFirst = found->front() == contact;
    found->removeOne(contact);
    if (found->isEmpty())
        m_contactsByPort.erase(found);
    else if (wasFirst)
        reorderPort(*found);
    m_nodes.remove(contact);
    --m_contactCount;
}

void ContactTree::reorderPort(QList<ContactNode *> &nodes) const
{
    qsizetype first = 0;
    for (qsizetype i = 1; i < nodes.size(); ++i)
        if (displayPosition(*this, nodes[i]) < displayPosition(*this, nodes[first]))
            first = i;
    nodes.move(first, 0);
}

ContactNode *ContactTree::FindContactByPort(const QByteArray &port) const
{
    const auto found = m_contactsByPort.constFind(port);
    return found == m_contactsByPort.cend() ? nullptr : found->front();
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
    // Group nodes are roots that never change places, so the first added is
    // the first in the tree.
    const auto found = m_groupsByNum.constFind(groupNum);
    return found == m_groupsByNum.cend() ? nullptr : found->front();
}

bool ContactTree::holds(const QTreeWidgetItem *node) const
{
    // Compares pointers only: a node that is gone must not be dereferenced.
    return m_nodes.contains(node);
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
    if (QList<ContactNode *> &samePort = m_contactsByPort[contact->Data.buddy()->UserPort]; samePort.size() > 1)
        reorderPort(samePort);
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
    unindexContact(contact);
    delete contact;
}

void ContactTree::removeGroup(ContactNode *groupNode)
{
    const auto found = m_groupsByNum.find(groupNode->Data.group()->GroupNum);
    found->removeOne(groupNode);
    if (found->isEmpty())
        m_groupsByNum.erase(found);
    m_nodes.remove(groupNode);
    --m_groupCount;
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
    // The view's own handling scrolls while the pointer rests near an edge,
    // so that a group out of sight can be reached; the drop is decided here.
    QTreeWidget::dragMoveEvent(event);
    ContactNode *target = nullptr;
    if (acceptsDrop(event, &target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContactTree::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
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

void ContactTree::keyPressEvent(QKeyEvent *event)
{
    const bool enter = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
                       || (event->key() == Qt::Key_Enter && (event->modifiers() & ~Qt::KeypadModifier) == 0);
    if (enter && currentItem()) {
        event->accept();
        Q_EMIT enterPressed();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        Q_EMIT menuKeyPressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ContactTree::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key arrives as a context menu request from the keyboard; the
    // mouse's right button has its own path on release.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QTreeWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    Q_EMIT menuKeyPressed();
}

void ContactTree::setUnread(const QByteArray &port, int count)
{
    const auto found = m_contactsByPort.constFind(port);
    if (found == m_contactsByPort.cend())
        return;
    QFont bold = font();
    bold.setBold(true);
    for (ContactNode *node : *found) {
        node->setData(0, Qt::FontRole, count > 0 ? QVariant(bold) : QVariant());
        node->setIcon(0, count > 0 ? m_unreadIcon : m_contactIcon);
        node->setData(0, Qt::AccessibleDescriptionRole, count > 0 ? u"읽지 않은 메시지 %1개"_s.arg(count) : QString());
    }
}
