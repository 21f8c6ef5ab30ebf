#include "common/ui/ProductIcon.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

QIcon decoded()
{
    QIcon icon;
    // Rendered at build time from the one drawing. The window manager is
    // handed every size the icon has, so only those the screens can use are
    // decoded: up to 64 pixels, times the largest screen scale (the 128- and
    // 256-pixel pictures cost a tenth of the start-up's work). The desktop's
    // launcher takes the large ones from the installed theme instead.
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        if (size > 64 * scale)
            break;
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

QString productIconName()
{
    return QStringLiteral(BRASTOVEL_APP_ID);
}

void applyProductIdentity()
{
    QGuiApplication::setDesktopFileName(productIconName());
    QGuiApplication::setWindowIcon(ProductIcon());
}
