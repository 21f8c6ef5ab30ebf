#pragma once

#include <QSpinBox>

// The reserved minute, 0 to 59. Digits the user typed stay as typed ("05"
// is not shown as "5"), also when the box loses the focus; the arrows and
// setMinute show the plain number. Up to two digits can always be typed; a
// number above 59 becomes 59 when the box loses the focus.
class MinuteSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit MinuteSpinBox(QWidget *parent = nullptr);

    void setMinute(int minute);
    void stepBy(int steps) override;

protected:
    QString textFromValue(int value) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QString m_typed;
};
