#include "client/shell/ArrivalPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The stack places taken by open popups.
QSet<int> &takenSlots()
{
    static QSet<int> slots;
    return slots;
}

} // namespace

ArrivalPopup *ArrivalPopup::showText(const QString &text, std::function<void()> clicked)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const QRect available = screen->availableGeometry();
    const int room = available.height() / popupHeight;
    int slot = 0;
    while (takenSlots().contains(slot))
        ++slot;
    if (slot >= room || available.width() < popupWidth)
        return nullptr;

    auto *popup = new ArrivalPopup(text, std::move(clicked), slot);
    // From the bottom right corner upwards, where the tray usually is.
    popup->move(available.right() + 1 - popupWidth, available.bottom() + 1 - popupHeight * (slot + 1));
    popup->show();
    return popup;
}

ArrivalPopup::ArrivalPopup(const QString &text, std::function<void()> clicked, int slot)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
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

    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(text);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_text);
    setAccessibleName(text);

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
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
