#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Saves the widget's picture as NAME.png in the build's screenshots folder,
// where ./dev screenshots takes the README's pictures from; false when the
// widget has not been drawn or the file cannot be written.
inline bool saveScreenshot(QWidget &widget, const QString &name)
{
    const QString folder = QStringLiteral(BRASTOVEL_SCREENSHOT_FOLDER);
    const QImage shot = widget.grab().toImage();
    return !shot.isNull() && QDir().mkpath(folder) && shot.save(folder + u'/' + name + QStringLiteral(".png"), "PNG");
}
