// The yardstick of bench_startup: the least a messenger's main window is, at
// the client's default size and linking nothing but the widgets module: a
// main window with a menu bar, a tree holding a few items, a status bar and
// a tray icon. With --korean its captions are Korean, as a Korean-language
// messenger's are, so that it loads the Hangul font faces too.
#include "bench/StartupProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    const bool korean = argc > 1 && std::strcmp(argv[1], "--korean") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(korean ? u"파일(&F)"_s : u"File"_s);
    file->addAction(korean ? u"로그인"_s : u"Sign in"_s);
    file->addAction(korean ? u"종료"_s : u"Quit"_s);
    window.menuBar()->addMenu(korean ? u"도움말(&H)"_s : u"Help"_s)->addAction(korean ? u"정보"_s : u"About"_s);
    auto *tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    const QStringList groups = korean ? QStringList{u"친구"_s, u"회사"_s} : QStringList{u"Friends"_s, u"Work"_s};
    for (const QString &group : groups) {
        auto *node = new QTreeWidgetItem(tree, {group});
        for (int i = 1; i <= 3; ++i)
            new QTreeWidgetItem(node, {group + u' ' + QString::number(i)});
    }
    tree->expandAll();
    window.setCentralWidget(tree);
    window.statusBar()->showMessage(korean ? u"로그인 하십시오."_s : u"Signed out"_s);
    QSystemTrayIcon tray(window.style()->standardIcon(QStyle::SP_ComputerIcon));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    window.resize(281, 435);
    window.show();
    return StartupProbe::reportShown(window);
}
