#include "common/ui/Cp949Validator.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

Cp949Validator::Cp949Validator(qsizetype maxBytes, QObject *parent)
    : QValidator(parent)
    , m_maxBytes(maxBytes)
{
}

QValidator::State Cp949Validator::validate(QString &input, int &) const
{
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')))
        return Invalid;
    try {
        return Cp949::byteLength(input) <= m_maxBytes ? Acceptable : Invalid;
    } catch (const ConversionError &) {
        return Invalid;
    }
}
