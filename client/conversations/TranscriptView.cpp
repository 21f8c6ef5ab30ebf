/*
 * Presents the transcript to screen readers as a list of entries, while its whole text stays
 * readable through the text interface. The view records the number of each entry's first text
 * block, and from these it works out which entry holds the caret or a point and where an entry
 * lies on screen. The accessible classes keep no copy of the content but ask the view at each
 * query. An entry must be in the entry list and its text in the document before entryAppended is
 * called, since a screen reader may ask for the new item as soon as it hears of it.
 */
#include "client/conversations/TranscriptView.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One entry as an item of the transcript's list.
class EntryAccessible : public QAccessibleInterface
{
public:
    EntryAccessible(TranscriptView *view, int index)
        : m_view(view)
        , m_index(index)
    {
    }

    int index() const { return m_index; }
    const TranscriptView *view() const { return m_view; }

    // The guarded pointer turns null when the view is destroyed, so an item a screen reader still
    // holds reports itself invalid instead of reaching into a dead view.
    bool isValid() const override { return m_view && m_index < m_view->entries().size(); }
    // No QObject stands behind an item, which is why the list registers each item with Qt by hand.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? listInterface()->window() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_view ? listInterface() : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        return m_view->spokenEntry(m_index);
    }

    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // Only the visible part counts: an entry scrolled out of view gives an empty rectangle.
        const QRect local = m_view->entryRect(m_index).intersected(m_view->viewport()->rect());
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.focusable = true;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // The widget has the keyboard focus, never an item, so the entry holding the caret passes
        // for the focused one.
        state.focused = m_view->hasFocus() && m_view->caretEntry() == m_index;
        state.invisible = !m_view->isVisible();
        state.offscreen = !m_view->entryRect(m_index).intersects(m_view->viewport()->rect());
        return state;
    }

private:
    // Looked up at each call instead of being stored, so an item never holds a stale pointer to
    // its list.
    QAccessibleInterface *listInterface() const { return QAccessible::queryAccessibleInterface(m_view.data()); }

    QPointer<TranscriptView> m_view;
    int m_index;
};

// The transcript as a list whose items are its entries. Its whole text
// stays readable too, with the caret, as a screen reader reads any text view.
class TranscriptAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TranscriptAccessible(TranscriptView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    using QAccessibleWidget::text;

    // The cast to the text base is needed because the class has two bases and the caller gets an
    // untyped pointer. Without this case screen readers would find the list but not its text.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    // There is at most one selection, number 0; any other number, or no selection, gives the empty
    // range 0 to 0.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = view()->textCursor();
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }

    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Setting the caret where it already stands, without keeping the anchor, drops the selection.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }

    void setSelection(int, int startOffset, int endOffset) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(clamped(startOffset));
        // The anchor stays at the start offset and the caret ends at the end offset.
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return view()->textCursor().position(); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(clamped(position));
        view()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        // A cursor of its own reads the range, so the user's caret and selection stay untouched.
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        // Qt separates paragraphs in selected text with U+2029; callers get ordinary line feeds.
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }

    // The document counts its closing paragraph separator too, so an empty transcript has 0
    // characters here, not 1.
    int characterCount() const override { return view()->document()->characterCount() - 1; }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(offset));
        const QRect place = view()->cursorRect(cursor);
        return QRect(view()->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position();
    }

    // Scrolling moves the real caret to the start index, which also drops a selection and may
    // change the current entry.
    void scrollToSubstring(int startIndex, int) override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(startIndex));
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
    }

    // No formatting is reported: the answer is an empty run at the offset asked for.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

    ~TranscriptAccessible() override
    {
        // Registered items belong to Qt's accessibility cache, so they are deleted through their
        // ids.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(view()->entries().size()); }

    // Items are made on first demand and then reused, so a screen reader meets the same object for
    // the same entry. An index out of range, including the -1 of a place before the first entry,
    // gives null.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto *entry = new EntryAccessible(view(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast gives null for a foreign interface, and an item of another conversation's view
        // is turned away by the comparison.
        const auto *entry = dynamic_cast<const EntryAccessible *>(child);
        return entry && entry->view() == view() ? entry->index() : -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        return view()->hasFocus() ? child(view()->caretEntry()) : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        // The nearest text position is found for any point, so without this test a point on the
        // scroll bar would hit an entry.
        if (!view()->viewport()->rect().contains(local))
            return nullptr;
        return child(view()->entryOfBlock(view()->cursorForPosition(local).blockNumber()));
    }

private:
    // The cast holds because the factory creates this class for TranscriptView objects only.
    TranscriptView *view() const { return static_cast<TranscriptView *>(widget()); }
    // Offsets come from outside the program; the caret position after the last character is still
    // valid.
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // Entries are only ever appended, so an index names one entry for good.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Returning null leaves other classes to Qt's remaining factories.
QAccessibleInterface *transcriptFactory(const QString &className, QObject *object)
{
    if (className == u"TranscriptView"_s && object && object->isWidgetType())
        return new TranscriptAccessible(static_cast<TranscriptView *>(object));
    return nullptr;
}

// The entry's time as a Korean reader says it: the time alone today, the
// date before it on other days. Stored entries carry UTC; the reader hears
// local time.
QString spokenTime(const QDateTime &stamp)
{
    const QDateTime time = stamp.toLocalTime();
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QString clock = korean.toString(time.time(), QLocale::ShortFormat);
    // Both dates are local, so an entry stored under yesterday's UTC date can still count as
    // today's.
    if (time.date() == QDate::currentDate())
        return clock;
    return korean.toString(time.date(), u"yyyy년 M월 d일"_s) + u' ' + clock;
}

} // namespace

TranscriptView::TranscriptView(const QList<TranscriptEntry> &entries, QWidget *parent)
    : QTextBrowser(parent)
    , m_entries(entries)
{
    // A static initialised once, so the factory is installed with the first view and not again for
    // later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&transcriptFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    connect(this, &QTextBrowser::cursorPositionChanged, this, &TranscriptView::caretMoved);
}

// Calls must come in document order: the block numbers have to stay ascending for the search in
// entryOfBlock, and the position in that list is the entry's index. Without announce only the
// growth of the list is reported, not the showing of the entry.
void TranscriptView::entryAppended(int firstBlock, bool announce)
{
    m_firstBlocks.append(firstBlock);
    const int index = int(m_firstBlocks.size()) - 1;
    // The list grew: screen readers keep their picture of it up to date.
    QAccessibleEvent created(this, QAccessible::ObjectCreated);
    created.setChild(index);
    QAccessible::updateAccessibility(&created);
    if (announce) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        shown.setChild(index);
        QAccessible::updateAccessibility(&shown);
    }
}

// An entry named "A :" with the lines "hi" and "there" is spoken as "A, time: hi there", or as "A:
// hi there" when it has no valid time.
QString TranscriptView::spokenEntry(int index) const
{
    const TranscriptEntry &entry = m_entries.at(index);
    // The name line ends in " :" on screen; spoken, the sender stands alone.
    QString sender = entry.name;
    if (sender.endsWith(u" :"_s))
        sender.chop(2);
    const QString text = entry.lines.join(u' ');
    if (!entry.time.isValid())
        return sender + u": "_s + text;
    return sender + u", "_s + spokenTime(entry.time) + u": "_s + text;
}

// Finds the last entry that starts at or before the block. With entries starting at blocks 0, 3
// and 5, block 4 gives entry 1; a block before the first entry gives -1.
int TranscriptView::entryOfBlock(int blockNumber) const
{
    const auto after = std::upper_bound(m_firstBlocks.cbegin(), m_firstBlocks.cend(), blockNumber);
    return int(after - m_firstBlocks.cbegin()) - 1;
}

int TranscriptView::caretEntry() const
{
    return entryOfBlock(textCursor().blockNumber());
}

QRect TranscriptView::entryRect(int index) const
{
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlockByNumber(m_firstBlocks.at(index));
    // An entry reaches to the block before the next one's start, the last entry to the end of the
    // document. Blocks inserted between two entries therefore count to the earlier one.
    const int lastNumber = index + 1 < m_firstBlocks.size() ? m_firstBlocks.at(index + 1) - 1 : doc->blockCount() - 1;
    const QTextBlock last = doc->findBlockByNumber(lastNumber);
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QRectF area = layout->blockBoundingRect(first).united(layout->blockBoundingRect(last));
    // The layout works in document coordinates; taking off the scroll positions gives viewport
    // coordinates, which the callers compare with the viewport's rectangle.
    return area.toAlignedRect().translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TranscriptView::showLatestEntry()
{
    if (m_firstBlocks.isEmpty())
        return;
    QTextCursor cursor(document()->findBlockByNumber(m_firstBlocks.last()));
    setTextCursor(cursor);
    ensureCursorVisible();
    // Called directly as well, because the cursor signal stays silent when the caret already
    // stands there, though entryAppended may have given its block to a new entry. If the signal
    // did come, this second call finds the entry unchanged and returns.
    caretMoved();
}

void TranscriptView::caretMoved()
{
    const int entry = caretEntry();
    // Moves within one entry stay silent, so the item is not announced again at every arrow key.
    if (entry == m_caretEntry)
        return;
    // Remembered even without the focus, so later moves are compared with where the caret really
    // was.
    m_caretEntry = entry;
    // Reading by keyboard: the item under the caret is the one spoken.
    if (entry >= 0 && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(entry);
        QAccessible::updateAccessibility(&focus);
    }
}
