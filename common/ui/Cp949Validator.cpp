/*
 * Composes the text in place, then judges that form. It answers Acceptable or Invalid, never
 * Intermediate, so a line edit drops the edit that breaks a rule.
 */
#include "common/ui/Cp949Validator.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

Cp949Validator::Cp949Validator(qsizetype maxBytes, QObject *parent)
    : QValidator(parent)
    , m_maxBytes(maxBytes)
{
}

QValidator::State Cp949Validator::validate(QString &input, int &pos) const
{
    // Decomposed Hangul (as a Mac writes it) has no code page form; its
    // syllables do.
    const QString composed = input.normalized(QString::NormalizationForm_C);
    if (composed != input) {
        // The caret counts UTF-16 units, so the part left of it is composed alone and measured:
        // three jamo forming one syllable move it from 3 to 1.
        pos = int(input.left(pos).normalized(QString::NormalizationForm_C).size());
        input = composed;
    }
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')))
        return Invalid;
    try {
        return Cp949::byteLength(input) <= m_maxBytes ? Acceptable : Invalid;
    } catch (const ConversionError &) {
        return Invalid;
    }
}
