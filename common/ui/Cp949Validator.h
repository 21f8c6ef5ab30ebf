#pragma once

#include <QValidator>

// Refuses, as it is typed or pasted, a character that code page 949 cannot
// hold, a line break (every input it guards is one field of a protocol line
// or a value on one line) and text longer than maxBytes in that code page.
// Decomposed text is taken in composed form (NFC) first.
class Cp949Validator : public QValidator
{
    Q_OBJECT

public:
    explicit Cp949Validator(qsizetype maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    qsizetype m_maxBytes;
};
