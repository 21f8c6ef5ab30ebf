#pragma once

#include "common/ui/Cp949Validator.h"

// A nickname or group name travels inside the contact and group lists, whose
// entries are cut at "," and "/": besides what Cp949Validator refuses, both
// separators are refused as they are typed or pasted.
class ListNameValidator : public Cp949Validator
{
    Q_OBJECT

public:
    using Cp949Validator::Cp949Validator;
    State validate(QString &input, int &pos) const override;

    // Whether a name holds a separator of the lists.
    static bool holdsSeparator(const QString &name);
    // Shown when a name that came in with a separator is to go out again.
    static QString refusal();
};
