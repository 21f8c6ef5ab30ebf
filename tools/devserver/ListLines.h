#pragma once

#include "DevData.h"

#include <QByteArray>

namespace devserver {

// The two sign-in lists: "GR:" number,name/... and "AC:" group,nickname,
// phone,virtual number,user port,flag/...
namespace ListLines {

QByteArray groups(const Account &account);
QByteArray contacts(const Account &account);

// Whether both lists of the account still fit in one line the client reads.
bool fit(const Account &account);

// Whether a field can stand in a list: it must not hold the separators.
bool isListField(const QString &text);

// Whether a text (code page 949, line breaks as "{}") still fits in the "H:"
// line that delivers it.
bool fitsAsDelivered(const QByteArray &text);

} // namespace ListLines

} // namespace devserver
