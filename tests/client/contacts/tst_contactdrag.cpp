// Moving contacts by dragging them with the mouse, and the tree's popup
// menus, through real mouse events on a real X server (the offscreen platform
// has no drag and drop).
#include "SignedInWindow.h"
#include "TreeGestures.h"

#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace TreeGestures;

// Drags nodes and right-clicks on the contact tree of a signed-in main window, checking both the
// tree and what reaches the server. Each data row builds its own window, so no tree state carries
// over. The expected line is queued on the scripted server before the gesture, since the gesture
// itself makes the client send it. Afterwards the captions are compared, and done() confirms that
// the server read exactly the queued lines in order.
class TestContactDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void drop_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target"); // empty: empty space below the nodes
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QByteArray>("line"); // empty: refused, nothing sent

        // The captions the lists in drop() give: Family has no contacts and so shows no count,
        // Work holds two, Home one, and Lee stands at the root because its group number is 0.
        const QStringList unchanged{u"Family"_s,   u"Work (2)"_s, u"-Kim"_s, u"-Park"_s,
                                    u"Home (1)"_s, u"-Ann"_s,     u"Lee"_s};
        // GS carries the target's group number and the contact's port: 7 is Work, cd34 is Lee's
        // fifth field.
        QTest::newRow("root contact into a group, last there")
            << u"Lee"_s << u"Work (2)"_s
            << QStringList{u"Family"_s, u"Work (3)"_s, u"-Kim"_s, u"-Park"_s, u"-Lee"_s, u"Home (1)"_s, u"-Ann"_s}
            << QByteArray("GS:7,cd34");
        // Home loses its last contact, so its count disappears instead of becoming (0).
        QTest::newRow("the only contact out of its group")
            << u"Ann"_s << u"Family"_s
            << QStringList{u"Family (1)"_s, u"-Ann"_s, u"Work (2)"_s, u"-Kim"_s, u"-Park"_s, u"Home"_s, u"Lee"_s}
            << QByteArray("GS:3,an1");
        QTest::newRow("onto its own group") << u"Kim"_s << u"Work (2)"_s << unchanged << QByteArray();
        QTest::newRow("onto a contact") << u"Kim"_s << u"Lee"_s << unchanged << QByteArray();
        QTest::newRow("onto empty space") << u"Kim"_s << QString() << unchanged << QByteArray();
        QTest::newRow("a group") << u"Family"_s << u"Work (2)"_s << unchanged << QByteArray();
    }

    void drop()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QStringList, tree);
        QFETCH(QByteArray, line);

        SignedInWindow w("GR:3,Family/7,Work/9,Home",
                         "AC:7,Kim,0101,V1,ab12,0/7,Park,0102,V2,pk1,0/9,Ann,0104,V4,an1,0/0,Lee,0103,,cd34,0");
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        ContactTree &view = w.tree();
        // The pointer is taken before the drop and used after it, so the test depends on the tree
        // moving this node, not replacing it with a new one.
        ContactNode *source = w.node(dragged);
        const QPoint to =
            target.isEmpty() ? spotOn(view, source, Spot::Below) : spotOn(view, w.node(target), Spot::Text);
        // Whatever the drop did, the next line the server reads is this one.
        w.server.expectLine(line.isEmpty() ? QByteArray("GD:0") : line);
        dragWithMouse(view, spotOn(view, source, Spot::Text), to);
        QCOMPARE(w.captions(), tree);
        // A refused drop sends nothing, so this marker line must be the first the server reads. A
        // GS line sent by the drop would arrive ahead of it and fail the script.
        if (line.isEmpty())
            w.form->connection()->SendLine("GD:0");
        QVERIFY(w.done());
        if (!line.isEmpty()) {
            // The record follows its node; the node stays in sight and selected.
            const auto *group = static_cast<ContactNode *>(source->parent());
            // The group number is cut out of the expected line: in "GS:7,cd34" the comma is at 4,
            // so mid(3, 1) gives "7".
            QCOMPARE(QByteArray::number(source->Data.buddy()->GroupNum), line.mid(3, line.indexOf(',') - 3));
            QCOMPARE(group->Data.group()->Count, group->childCount());
            QVERIFY(group->isExpanded());
            QCOMPARE(view.selectedNode(), source);
        }
    }

    void dragScrollsToAGroupOutOfSight()
    {
        QByteArray groups = "GR:";
        for (int g = 1; g <= 60; ++g)
            groups += QByteArray::number(g) + ",G" + QByteArray::number(g) + '/';
        // Kim has group number 0 and is listed after all sixty groups, so scrolling to the bottom
        // shows it and hides G1.
        SignedInWindow w(groups, "AC:0,Kim,0101,V1,ab12,0");
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        ContactTree &view = w.tree();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        QScrollBar *scroll = view.verticalScrollBar();
        QVERIFY(scroll->value() > 0); // the first group is out of sight

        // The pointer rests at the top edge until the tree has scrolled to
        // its start, then drops onto the first group.
        QWidget *viewport = view.viewport();
        // Viewport coordinates change with scrolling, so this point is only right once the view is
        // at the bottom.
        const QPoint from = spotOn(view, w.node(u"Kim"_s), Spot::Text);
        const QPoint edge(from.x(), 3);
        QTimer rest;
        QElapsedTimer resting;
        // Polls from inside the drag's own event loop. After five seconds it releases anyway, so a
        // tree that does not scroll fails the test instead of hanging it.
        connect(&rest, &QTimer::timeout, viewport, [&] {
            if (scroll->value() != 0 && resting.elapsed() < 5000)
                return;
            rest.stop();
            // Looked up only now, because the scrolling has moved the first group.
            const QPoint onFirst = spotOn(view, w.node(u"G1"_s), Spot::Text);
            QTest::mouseMove(viewport, onFirst + QPoint(0, 1));
            QTest::mouseMove(viewport, onFirst);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, onFirst);
        });
        QTimer::singleShot(50, viewport, [&] {
            QTest::mouseMove(viewport, edge + QPoint(0, 2));
            QTest::mouseMove(viewport, edge);
            resting.start();
            rest.start(50);
        });
        w.server.expectLine("GS:1,ab12");
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(0, 3));
        QTest::mouseMove(viewport, from + QPoint(30, 3)); // the drag runs until the release
        QVERIFY(w.done());
        // Kim must be the group's first child, and the caption must have gained its count.
        QCOMPARE(w.node(u"G1 (1)"_s)->child(0), w.node(u"Kim"_s));
    }

    void rightClick_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("spot");
        QTest::addColumn<QString>("menu"); // objectName-less: "group", "contact" or none

        QTest::newRow("group text") << u"Work (1)"_s << int(Spot::Text) << u"group"_s;
        QTest::newRow("contact text") << u"Kim"_s << int(Spot::Text) << u"contact"_s;
        QTest::newRow("root contact text") << u"Lee"_s << int(Spot::Text) << u"contact"_s;
        QTest::newRow("group icon") << u"Work (1)"_s << int(Spot::Icon) << QString();
        QTest::newRow("contact icon") << u"Kim"_s << int(Spot::Icon) << QString();
        QTest::newRow("row beyond the text") << u"Family"_s << int(Spot::RowEnd) << QString();
        // Lee only serves to compute the point, which lies 30 pixels below the last node.
        QTest::newRow("empty space") << u"Lee"_s << int(Spot::Below) << QString();
    }

    void rightClick()
    {
        QFETCH(QString, node);
        QFETCH(int, spot);
        QFETCH(QString, menu);

        SignedInWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        ContactTree &view = w.tree();
        // With selection and current item cleared, a node selected afterwards can only come from
        // the click.
        view.clearSelection();
        view.setCurrentItem(nullptr);
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, spotOn(view, w.node(node), Spot(spot)));
        QCOMPARE(named<QMenu>(*w.form, "spGroup")->isVisible(), menu == u"group"_s);
        QCOMPARE(named<QMenu>(*w.form, "spUser")->isVisible(), menu == u"contact"_s);
        if (!menu.isEmpty())
            QCOMPARE(view.selectedNode(), w.node(node));
        named<QMenu>(*w.form, "spGroup")->hide();
        named<QMenu>(*w.form, "spUser")->hide();
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestContactDrag>(argc, argv);
}
#include "tst_contactdrag.moc"
