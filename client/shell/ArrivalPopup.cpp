/*
 * Stacks small self-closing notice windows in the bottom right corner of the primary screen.
 * showText picks the lowest free place and builds the popup; the constructor books that place,
 * lays out the text through fittedLines and starts the timer. A popup ends by timeout or left
 * click, and its destructor frees the place. The set of places is shared by all popups without a
 * lock, so everything here belongs on the UI thread.
 */
#include "client/shell/ArrivalPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTextLayout>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int margin = 8;

// The stack places taken by open popups.
QSet<int> &takenSlots()
{
    static QSet<int> slots;
    return slots;
}

} // namespace

ArrivalPopup *ArrivalPopup::showText(const QString &sender, const QString &text, std::function<void()> clicked)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const QRect available = screen->availableGeometry();
    const int room = available.height() / popupHeight;
    int slot = 0;
    // Takes the lowest gap: with 0 and 2 taken, the next popup gets 1. When the stack is full
    // nothing is shown and clicked is dropped uncalled.
    while (takenSlots().contains(slot))
        ++slot;
    if (slot >= room || available.width() < popupWidth)
        return nullptr;

    auto *popup = new ArrivalPopup(sender, text, std::move(clicked), slot);
    // From the bottom right corner upwards, where the tray usually is.
    popup->move(available.right() + 1 - popupWidth, available.bottom() + 1 - popupHeight * (slot + 1));
    popup->show();
    // The popup deletes itself once closed, so the pointer must not be used after that.
    return popup;
}

QStringList ArrivalPopup::fittedLines(const QString &text, const QFont &font, const QSize &area)
{
    const QFontMetrics metrics(font);
    // At least one line, even when the area is lower than the font; 50 pixels at a line spacing of
    // 16 give 3.
    const int room = qMax(1, area.height() / metrics.lineSpacing());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    qsizetype lastStart = 0; // where the last line taken starts in text
    qsizetype paragraphStart = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            // Checked only once a further line exists, so text that exactly fills the room is not
            // elided.
            if (lines.size() == room) {
                layout.endLayout();
                // The last line that fits takes the rest, elided; lines break
                // only between characters, so no glyph is cut.
                const QString rest = text.mid(lastStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
                // The rest runs across paragraphs and may still fit: "a" and "b" on two lines with
                // room for one become "a b" without an ellipsis.
                lines.last() = metrics.elidedText(rest, Qt::ElideRight, area.width());
                return lines;
            }
            lastStart = paragraphStart + line.textStart();
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // One more for the line break that split removed, which keeps lastStart an index into
        // text: after "ab" and a break, the next paragraph starts at 3.
        paragraphStart += paragraph.size() + 1;
    }
    return lines;
}

ArrivalPopup::ArrivalPopup(const QString &sender, const QString &text, std::function<void()> clicked, int slot)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_sender(new QLabel(this))
    , m_text(new QLabel(this))
    , m_timer(new QTimer(this))
    , m_clicked(std::move(clicked))
    , m_slot(slot)
{
    takenSlots().insert(m_slot);
    setObjectName(u"MSNPopUp"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(popupWidth, popupHeight);
    QFont font(u"굴림"_s);
    font.setPixelSize(12);
    setFont(font);
    setCursor(Qt::PointingHandCursor);

    // The sender on one bold line; the text below, broken and elided to fit,
    // since a label would cut what does not fit at its edges.
    const int width = popupWidth - 2 * margin;
    QFont bold = font;
    bold.setBold(true);
    m_sender->setFont(bold);
    m_sender->setTextFormat(Qt::PlainText);
    m_sender->setText(QFontMetrics(bold).elidedText(sender, Qt::ElideRight, width));
    m_sender->setGeometry(margin, margin, width, QFontMetrics(bold).height());
    // bottom() is the last row inside the label, hence the + 1: a sender label 15 high ends at row
    // 22 and the text starts at 27.
    const int textTop = m_sender->geometry().bottom() + 1 + margin / 2;
    m_text->setGeometry(margin, textTop, width, popupHeight - margin - textTop);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(fittedLines(text, font, m_text->size()).join(QLatin1Char('\n')));
    m_text->setAlignment(Qt::AlignCenter);
    // Keeps the label from taking the mouse, so a click on the text reaches mouseReleaseEvent.
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    setAccessibleName(sender);
    setAccessibleDescription(text);

    m_timer->setSingleShot(true);
    m_timer->setInterval(displayMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer->start();
}

ArrivalPopup::~ArrivalPopup()
{
    takenSlots().remove(m_slot);
}

void ArrivalPopup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The handler may raise a window; the popup closes after it.
    const std::function<void()> clicked = m_clicked;
    // Once closed, the popup can be deleted as soon as events run, perhaps inside the handler, so
    // from here on only the local copy is used.
    close();
    if (clicked)
        clicked();
}

void ArrivalPopup::enterEvent(QEnterEvent *)
{
    setHovered(true);
}

void ArrivalPopup::leaveEvent(QEvent *)
{
    setHovered(false);
}

void ArrivalPopup::setHovered(bool hovered)
{
    QFont font = m_text->font();
    font.setUnderline(hovered);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, hovered ? QColor(Qt::blue) : QColor(Qt::black));
    m_text->setPalette(palette);
}

void ArrivalPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor(159, 249, 188));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(96, 160, 120));
    // A one pixel outline reaches one past the width and height, so without the -1 its right and
    // bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
