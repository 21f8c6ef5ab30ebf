#include "common/ui/Cp949Validator.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

Cp949Validator::Cp949Validator(qsizetype maxBytes, QObject *parent)
    : QValidator(parent)
    , maxBytes(maxBytes)
{
}

QValidator::State Cp949Validator::validate(QString &input, int &) const
{
    try {
        return Cp949::byteLength(input) <= maxBytes ? Acceptable : Invalid;
    } catch (const ConversionError &) {
        return Invalid;
    }
}
