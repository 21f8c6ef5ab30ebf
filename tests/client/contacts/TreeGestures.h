#pragma once

#include "client/contacts/ContactTree.h"

#include <QTest>
#include <QTimer>

// Mouse gestures on the contact tree, as a user makes them (a drag needs a
// real display: the offscreen platform has no drag and drop).
namespace TreeGestures {

enum class Spot { Text, Icon, RowEnd, Below };

// A point on a node in viewport coordinates; Below is empty space under the
// last node.
inline QPoint spotOn(const ContactTree &tree, const QTreeWidgetItem *node, Spot spot)
{
    const QRect row = tree.visualItemRect(node);
    switch (spot) {
    case Spot::Icon:
        return QPoint(row.left() + 3 + tree.iconSize().width() / 2, row.center().y());
    case Spot::RowEnd:
        return QPoint(tree.viewport()->width() - 3, row.center().y());
    case Spot::Below:
        return QPoint(row.left() + 40, tree.visualItemRect(tree.nodesInOrder().last()).bottom() + 30);
    case Spot::Text:
        break;
    }
    const int textStart = row.left() + tree.iconSize().width() + 8;
    return QPoint(textStart + tree.fontMetrics().horizontalAdvance(node->text(0)) / 2, row.center().y());
}

// Presses the left button on from, drags to to and releases there. The drag
// runs its own event loop, so the rest of the gesture is sent from inside it.
inline void dragWithMouse(ContactTree &tree, QPoint from, QPoint to)
{
    QWidget *viewport = tree.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTimer::singleShot(50, viewport, [viewport, to] { QTest::mouseMove(viewport, to - QPoint(0, 2)); });
    QTimer::singleShot(100, viewport, [viewport, to] { QTest::mouseMove(viewport, to); });
    QTimer::singleShot(150, viewport, [viewport, to] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, to); });
    // Past the start distance: the tree starts the drag and returns when it ends.
    QTest::mouseMove(viewport, from + QPoint(0, 3));
    QTest::mouseMove(viewport, from + QPoint(30, 3));
    QTest::qWait(200);
}

} // namespace TreeGestures
