#include "common/ui/MenuItem.h"

#include <QAction>
#include <QMenu>

namespace MenuItem {

QAction *add(QMenu *menu, QAction *action, const QString &name)
{
    auto *item = new QAction(action->icon(), action->text(), menu);
    item->setObjectName(name);
    item->setEnabled(action->isEnabled());
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    // QAction emits changed for other properties too, so only the caption is copied here; copying
    // the enabled state would undo one set on the item alone.
    QObject::connect(action, &QAction::changed, item, [item, action] { item->setText(action->text()); });
    menu->addAction(item);
    return item;
}

} // namespace MenuItem
