/*
 * Refuses an edit that would put a comma or slash into a name, and leaves the rest to the code
 * page 949 validator.
 */
#include "client/contacts/ListNameValidator.h"

using namespace Qt::StringLiterals;

QValidator::State ListNameValidator::validate(QString &input, int &pos) const
{
    return holdsSeparator(input) ? Invalid : Cp949Validator::validate(input, pos);
}

bool ListNameValidator::holdsSeparator(const QString &name)
{
    return name.contains(u',') || name.contains(u'/');
}

QString ListNameValidator::refusal()
{
    return u"이름에는 쉼표(,)와 빗금(/)을 쓸 수 없습니다. 이름을 고쳐 주십시오."_s;
}
