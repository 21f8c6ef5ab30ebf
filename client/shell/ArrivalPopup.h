#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

// The arrival popup: a small frameless window near the tray corner of the
// screen's available area showing an incoming text as plain text, for 60
// seconds or until clicked. Several popups stack away from the corner while
// the screen has room for one more.
class ArrivalPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int popupWidth = 181;
    static constexpr int popupHeight = 120;
    static constexpr int displayMs = 60000;

    // Shows text in a new popup that runs clicked when clicked, then closes;
    // none when no room is left. The popup frees itself when it closes.
    static ArrivalPopup *showText(const QString &text, std::function<void()> clicked);

    ~ArrivalPopup() override;

    QLabel *textLabel() const { return m_text; }
    QTimer *displayTimer() const { return m_timer; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ArrivalPopup(const QString &text, std::function<void()> clicked, int slot);
    void setHovered(bool hovered);

    QLabel *m_text;
    QTimer *m_timer;
    std::function<void()> m_clicked;
    int m_slot; // place in the stack, 0 nearest the corner
};
