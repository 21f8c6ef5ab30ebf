#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

// The arrival popup: a small frameless window near the tray corner of the
// screen's available area showing the sender and an incoming text as plain
// text, for 60 seconds or until clicked. Several popups stack away from the
// corner while the screen has room for one more.
class ArrivalPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int popupWidth = 181;
    static constexpr int popupHeight = 120;
    static constexpr int displayMs = 60000;

    // Shows the sender's text in a new popup that runs clicked when clicked,
    // then closes; none when no room is left. The popup frees itself when it
    // closes.
    static ArrivalPopup *showText(const QString &sender, const QString &text, std::function<void()> clicked);

    // The lines of text as they fit in area with font: broken between words,
    // or between characters where a word is too long, and the last line that
    // fits ended with "…" when more text follows.
    static QStringList fittedLines(const QString &text, const QFont &font, const QSize &area);

    ~ArrivalPopup() override;

    QLabel *senderLabel() const { return m_sender; }
    QLabel *textLabel() const { return m_text; }
    QTimer *displayTimer() const { return m_timer; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ArrivalPopup(const QString &sender, const QString &text, std::function<void()> clicked, int slot);
    void setHovered(bool hovered);

    QLabel *m_sender;
    QLabel *m_text;
    QTimer *m_timer;
    std::function<void()> m_clicked;
    int m_slot; // place in the stack, 0 nearest the corner
};
