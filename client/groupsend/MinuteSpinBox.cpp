/*
 * Keeps a minute on screen the way it was typed. QSpinBox rebuilds its text from the number, which
 * would drop a leading zero. So m_typed remembers the last edit, and textFromValue returns it
 * while it still stands for the current value.
 */
#include "client/groupsend/MinuteSpinBox.h"

#include <QLineEdit>
#include <algorithm>

MinuteSpinBox::MinuteSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, 59);
    lineEdit()->setMaxLength(2);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { m_typed = text; });
}

void MinuteSpinBox::setMinute(int minute)
{
    // Cleared before setValue: a remembered "05" would still match 5 and be shown.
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

QValidator::State MinuteSpinBox::validate(QString &input, int &) const
{
    // Only ASCII digits, two at most, get past this, so toInt below cannot overflow.
    if (input.size() > 2 || !std::all_of(input.begin(), input.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return QValidator::Invalid;
    // Empty or above 59: allowed while typing, settled by fixup.
    if (input.isEmpty() || input.toInt() > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void MinuteSpinBox::fixup(QString &input) const
{
    if (!input.isEmpty() && input.toInt() > maximum())
        input = QString::number(maximum());
}
