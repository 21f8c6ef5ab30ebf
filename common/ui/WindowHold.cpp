#include "common/ui/WindowHold.h"

#include <QList>
#include <QVariant>
#include <utility>

namespace {

// Kept on the window itself, so it goes with the window.
class HoldState : public QObject
{
public:
    using QObject::QObject;

    int holds = 0;
    QList<QPointer<QObject>> pending;
};

constexpr char goneProperty[] = "brastovelGone";

HoldState *stateOf(const QWidget *widget, bool create)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (!window)
        return nullptr;
    // A plain child found by type would need a meta-object; a pointer in a
    // property does without.
    static constexpr char stateProperty[] = "brastovelHoldState";
    auto *state = static_cast<HoldState *>(window->property(stateProperty).value<QObject *>());
    if (!state && create) {
        state = new HoldState(window);
        window->setProperty(stateProperty, QVariant::fromValue<QObject *>(state));
    }
    return state;
}

} // namespace

WindowHold::WindowHold(QWidget *widget)
    : m_window(widget ? widget->window() : nullptr)
{
    if (HoldState *state = stateOf(m_window, true))
        ++state->holds;
}

WindowHold::~WindowHold()
{
    HoldState *state = stateOf(m_window, false);
    if (!state || --state->holds > 0)
        return;
    // Back in the handler, on its way out: deleteLater runs after it returns.
    const QList<QPointer<QObject>> pending = std::exchange(state->pending, {});
    for (const QPointer<QObject> &object : pending) {
        if (object)
            object->deleteLater();
    }
}

void WindowHold::release(QObject *object, QWidget *widget)
{
    HoldState *state = stateOf(widget, false);
    if (state && state->holds > 0)
        state->pending.append(object);
    else
        object->deleteLater();
}

void closeForGood(QWidget *window)
{
    window->setProperty(goneProperty, true);
    window->close();
    window->hide();
    WindowHold::release(window, window);
}

bool isGone(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    return window && window->property(goneProperty).toBool();
}
