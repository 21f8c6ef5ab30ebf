#pragma once

#include <QtGlobal>

class QWidget;

// What the start-up benchmark's children measure about themselves.
namespace StartupProbe {

constexpr int idleMs = 2000;

qint64 monotonicNs();

// Waits until window is exposed and has painted, idles idleMs, and prints
// "<shown at, monotonic ns> <CPU ns used until then> <resident kB> <GL driver
// mapped 0/1>". Returns
// the exit code.
int reportShown(QWidget &window);

} // namespace StartupProbe
