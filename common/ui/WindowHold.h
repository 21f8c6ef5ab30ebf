#pragma once

#include <QPointer>
#include <QWidget>

// While a handler of a window waits in a nested event loop (a box or dialog
// it opened), the window must not be freed: the loop and the handler below
// it still use it. A WindowHold marks that wait; release() frees an object
// (deleteLater) once no hold on the window is left, so the handler has
// returned before the object goes.
class WindowHold
{
public:
    // Holds widget's top-level window; nullptr holds nothing.
    explicit WindowHold(QWidget *widget);
    ~WindowHold();
    WindowHold(const WindowHold &) = delete;
    WindowHold &operator=(const WindowHold &) = delete;

    // Frees object once widget's window is no longer held; at once (by
    // deleteLater) if it is not held now.
    static void release(QObject *object, QWidget *widget);

private:
    QPointer<QWidget> m_window;
};

// Closes a window for good: it is hidden at once, counts as gone from then
// on, and is freed once none of its handlers waits in a nested loop.
void closeForGood(QWidget *window);
// True once closeForGood() was called for the widget's window: a handler back
// from a nested loop stops there.
bool isGone(const QWidget *widget);
