#pragma once

#include <QValidator>

// Refuses, as it is typed, a character that code page 949 cannot hold and
// text longer than maxBytes in that code page.
class Cp949Validator : public QValidator
{
    Q_OBJECT

public:
    explicit Cp949Validator(qsizetype maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    qsizetype maxBytes;
};
