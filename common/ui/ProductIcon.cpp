#include "common/ui/ProductIcon.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

QIcon decoded()
{
    QIcon icon;
    // Rendered at build time from the one drawing; the large sizes keep it
    // sharp on screens scaled by two.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString side = QString::number(size);
        icon.addFile(u":/icons/hicolor/%1x%1/apps/"_s.arg(side) + QStringLiteral(BRASTOVEL_APP_ID) + u".png"_s,
                     QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon ProductIcon()
{
    // Every size is decoded as it is added, which costs more than the rest
    // of the main window: the program and its windows share one copy.
    static const QIcon icon = decoded();
    return icon;
}

void applyProductIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(BRASTOVEL_APP_ID));
    QGuiApplication::setWindowIcon(ProductIcon());
}
