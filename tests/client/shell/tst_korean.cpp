/*
 * Opens real dialogs and menus and compares their captions and accessible names with the Korean
 * expected. initTestCase() installs the catalogues into the application, and the later slots
 * depend on them. A modal box blocks the call that opens it, so a slot first leaves a function
 * with whenModal(), then triggers the box; that function reads and ends the box, and the slot
 * compares the results afterwards.
 */
#include "client/conversations/ConversationContext.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Translations.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"
#include "tests/support/WhenModal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// An object without an accessible interface, a null one included, gives an empty name. A label
// that is not found thus shows up as a wrong entry in the compared list instead of a crash.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    return interface ? interface->text(QAccessible::Name) : QString();
}

// Sorted, so the result does not depend on the order in which the box lays out or creates its
// buttons. Only visible buttons count, so it has to be called while the box is open.
QStringList buttonNames(QWidget *box)
{
    QStringList names;
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            names.append(accessibleName(button));
    }
    names.sort();
    return names;
}

// Presses a key in the next modal box once it is the active window, as the
// user's keys reach it; look reads the box first.
void pressInNextBox(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void(QWidget *)> look = {})
{
    // Captured by value, because this function has returned by the time the box opens. What look
    // itself captures by reference must live until the box is closed.
    whenModal([=](QWidget *modal) {
        QVERIFY(QTest::qWaitForWindowActive(modal));
        if (look)
            look(modal);
        // The key comes last: it answers the box, after which there is nothing left to read.
        QTest::keyClick(modal, key, modifiers);
    });
}

} // namespace

// What a user with a Korean desktop meets in Qt's own dialogs, on a real X
// server, read as a screen reader reads it.
class TestKorean : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As the client's start does.
    void initTestCase()
    {
        // The returned list names the catalogues that were installed, so one that is missing makes
        // the comparison fail.
        QCOMPARE(Translations::installKorean({u"qtbase"_s, u"qtmultimedia"_s, u"qtwebengine"_s}),
                 (QStringList{u"qtbase"_s, u"qtmultimedia"_s, u"qtwebengine"_s}));
    }

    // A folder without catalogues installs nothing and fails nothing.
    void missingCataloguesFallBack()
    {
        QTemporaryDir empty;
        QCOMPARE(Translations::installKorean({u"qtbase"_s, u"qtwebengine"_s}, empty.path()), QStringList());
        // The failed call leaves the catalogues of initTestCase() in place, so Qt's own Yes is
        // still Korean.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), u"예(&Y)"_s);
    }

    // The exit question in Korean; Alt+N refuses it.
    void exitQuestionRefused()
    {
        Dialogs::Script::clear();
        TMainForm form({u"/noau"_s});
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QString text;
        QStringList names;
        pressInNextBox(Qt::Key_N, Qt::AltModifier, [&](QWidget *modal) {
            // The object name Qt gives to the text label inside a QMessageBox.
            text = modal->findChild<QLabel *>(u"qt_msgbox_label"_s)->text();
            names = buttonNames(modal);
        });
        named<QAction>(form, "actExit")->trigger();
        // trigger() returns only once the box is answered, so text and names are filled by now.
        QCOMPARE(text, u"Brastovel을 종료 하시겠습니까?"_s);
        // In the order of the sort, not of the box. The accessible name drops the mnemonic's
        // ampersand: the caption 예(&Y) is read as 예(Y).
        QCOMPARE(names, (QStringList{u"아니요(N)"_s, u"예(Y)"_s}));
        QVERIFY(!form.quitting());
        QVERIFY(form.isVisible());
    }

    // The keys of the box the exit question uses.
    void questionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("answer");
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << int(Qt::AltModifier) << int(QMessageBox::Yes);
        // Return without a modifier presses the default button, so this row also fixes Yes as the
        // default.
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << int(QMessageBox::Yes);
        QTest::newRow("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << int(QMessageBox::No);
    }

    void questionKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, answer);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Has to stand before the call below, which does not return until the box is answered.
        pressInNextBox(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Dialogs::message(&window, Dialogs::Icon::Information, u"Brastovel을 종료 하시겠습니까?"_s,
                                  QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::StandardButton(answer));
    }

    // The conversation window's save dialog: its title, labels and buttons.
    void saveDialog()
    {
        // Empties the record of shown boxes, so the count at the end of this slot covers this slot
        // alone.
        Dialogs::Script::clear();
        TBRV connection(nullptr);
        ClientSettings settings;
        ConversationContext context{connection, settings, {},      {}, [](const QByteArray &) { return true; },
                                    nullptr,    nullptr,  nullptr, {}, {},
                                    {},         {},       {},      {}};
        TSessionForm window(context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir folder;
        // Gives the dialog's list one row of type folder, whose type column is read below.
        QVERIFY(QDir(folder.path()).mkdir(u"받은 파일"_s));
        QString title;
        QStringList labels;
        QStringList buttons;
        QString folderType;
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            // The list's type column, which Qt's catalogue leaves in English.
            dialog->setDirectory(folder.path());
            auto *files = dialog->findChild<QFileSystemModel *>();
            QVERIFY(files);
            // The model lists a folder in the background, so the cell can be empty at first and is
            // polled. Column 2 is the type.
            QVERIFY(QTest::qWaitFor([&] {
                folderType = files->index(folder.filePath(u"받은 파일"_s), 2).data().toString();
                return !folderType.isEmpty();
            }));
            // Object names inside Qt's own widget dialog; a native dialog of the platform would
            // have no such children.
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                labels.append(accessibleName(dialog->findChild<QLabel *>(QLatin1String(name))));
            buttons = buttonNames(dialog->findChild<QWidget *>(u"buttonBox"_s));
            // Ends the dialog without saving and lets the trigger() below return.
            dialog->reject();
        });
        window.actSave->trigger();
        QCOMPARE(title, u"다른 이름으로 저장"_s);
        QCOMPARE(labels, (QStringList{u"다음에서 찾기:"_s, u"파일 이름(N):"_s, u"파일 형식:"_s}));
        QCOMPARE(buttons, (QStringList{u"저장(S)"_s, u"취소"_s}));
        QCOMPARE(folderType, u"폴더"_s);
        QCOMPARE(Dialogs::Script::shown().size(), 1);
    }

    // The text boxes' own context menu.
    void textBoxMenu()
    {
        QLineEdit edit;
        edit.setText(u"안녕"_s);
        QMenu *menu = edit.createStandardContextMenu();
        QStringList captions;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                captions.append(action->text().section(u'\t', 0, 0)); // without the shortcut
        }
        // The caller owns the menu from createStandardContextMenu(). The captions are copies, so
        // it can go before they are compared.
        delete menu;
        QVERIFY2(captions.contains(u"붙여넣기(&P)"_s), qPrintable(captions.join(u'|')));
        QVERIFY2(captions.contains(u"모두 선택"_s), qPrintable(captions.join(u'|')));
    }

    // Last: it ends the application's event loop. Alt+Y accepts the exit.
    void exitQuestionAcceptedWithAltY()
    {
        TMainForm form({u"/noau"_s});
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pressInNextBox(Qt::Key_Y, Qt::AltModifier);
        // Delayed, so that the action runs inside exec() below: an exit() called before the loop
        // runs would be lost.
        QTimer::singleShot(0, named<QAction>(form, "actExit"), &QAction::trigger);
        // Its code 1 makes the comparison with 0 fail, where the loop would otherwise run on
        // without end.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); }); // only if the exit failed
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(form.quitting());
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestKorean>(argc, argv);
}

#include "tst_korean.moc"
