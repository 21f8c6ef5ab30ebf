// The yardstick of bench_startup: a bare Qt widgets window of the client's
// default size, linking nothing but the widgets module.
#include "bench/StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(281, 435);
    window.show();
    return StartupProbe::reportShown(window);
}
