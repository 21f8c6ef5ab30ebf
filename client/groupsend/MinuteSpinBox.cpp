#include "client/groupsend/MinuteSpinBox.h"

#include <QLineEdit>

MinuteSpinBox::MinuteSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, 59);
    lineEdit()->setMaxLength(2);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { m_typed = text; });
}

void MinuteSpinBox::setMinute(int minute)
{
    m_typed.clear();
    setValue(minute);
}

void MinuteSpinBox::stepBy(int steps)
{
    m_typed.clear();
    QSpinBox::stepBy(steps);
}

QString MinuteSpinBox::textFromValue(int value) const
{
    if (!m_typed.isEmpty() && valueFromText(m_typed) == value)
        return m_typed;
    return QSpinBox::textFromValue(value);
}
