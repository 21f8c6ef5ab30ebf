#pragma once

#include <QIcon>
#include <QString>

namespace Art {

// The picture NAME of the assets, at one and two times its size: Qt draws the
// one that suits the screen, also after the window moves to another screen.
QIcon icon(const QString &name);

} // namespace Art
