#include "common/ui/Art.h"

using namespace Qt::StringLiterals;

namespace Art {

QIcon icon(const QString &name)
{
    // Both sizes named outright: QIcon looks for the @2x file by itself only
    // when the application is scaled at the moment the icon is made.
    QIcon icon;
    icon.addFile(u":/assets/"_s + name + u".png"_s);
    icon.addFile(u":/assets/"_s + name + u"@2x.png"_s);
    return icon;
}

} // namespace Art
