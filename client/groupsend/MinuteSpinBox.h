#pragma once

#include <QSpinBox>

// The reserved minute, 0 to 59. Digits the user typed stay as typed ("05"
// is not shown as "5"), also when the box loses the focus; the arrows and
// setMinute show the plain number.
class MinuteSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit MinuteSpinBox(QWidget *parent = nullptr);

    void setMinute(int minute);
    void stepBy(int steps) override;

protected:
    QString textFromValue(int value) const override;

private:
    QString m_typed;
};
