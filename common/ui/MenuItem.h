#pragma once

class QAction;
class QMenu;
class QString;

namespace MenuItem {

// Adds to menu an item of its own for action: it runs the action and takes
// over the action's caption and every change of its enabled state, while its
// own enabled state can be set apart from the action's in between.
QAction *add(QMenu *menu, QAction *action, const QString &name);

} // namespace MenuItem
