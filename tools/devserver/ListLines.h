#pragma once

#include "DevData.h"

#include <QByteArray>

namespace devserver {

// The two sign-in lists: "GR:" number,name/... and "AC:" group,nickname,
// phone,virtual number,user port,flag/...
namespace ListLines {

QByteArray groups(const Account &account);
QByteArray contacts(const Account &account);

} // namespace ListLines

} // namespace devserver
