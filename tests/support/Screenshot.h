#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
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

// Saves the whole X server's picture (other programs' windows included) as
// NAME.png beside the widgets' pictures; false when it cannot be taken.
inline bool saveScreenScreenshot(const QString &name)
{
    const QString folder = QStringLiteral(BRASTOVEL_SCREENSHOT_FOLDER);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
    return !shot.isNull() && QDir().mkpath(folder) && shot.save(folder + u'/' + name + QStringLiteral(".png"), "PNG");
}
