// The yardstick of bench_startup: the least a messenger's main window is, at
// the client's default size and linking nothing but the widgets module: a
// main window with a menu bar, a tree holding a few items, a status bar and
// a tray icon.
#include "bench/StartupProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(u"File"_s);
    file->addAction(u"Sign in"_s);
    file->addAction(u"Quit"_s);
    window.menuBar()->addMenu(u"Help"_s)->addAction(u"About"_s);
    auto *tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    for (const QString &group : {u"Friends"_s, u"Work"_s}) {
        auto *node = new QTreeWidgetItem(tree, {group});
        for (int i = 1; i <= 3; ++i)
            new QTreeWidgetItem(node, {group + u' ' + QString::number(i)});
    }
    tree->expandAll();
    window.setCentralWidget(tree);
    window.statusBar()->showMessage(u"Signed out"_s);
    QSystemTrayIcon tray(window.style()->standardIcon(QStyle::SP_ComputerIcon));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    window.resize(281, 435);
    window.show();
    return StartupProbe::reportShown(window);
}
