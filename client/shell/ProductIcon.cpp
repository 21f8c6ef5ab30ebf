/*
 * The icon is painted in code once for each of three sizes, so small ones are drawn rather than
 * scaled down.
 */
#include "client/shell/ProductIcon.h"

#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

QIcon ProductIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x6f, 0xc4));
        painter.drawEllipse(pixmap.rect().adjusted(1, 1, -1, -1));
        QFont font;
        font.setBold(true);
        // Letter heights of 10, 20 and 30 pixels.
        font.setPixelSize(size * 5 / 8);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, u"B"_s);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
