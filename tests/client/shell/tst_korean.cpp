#include "client/conversations/ConversationContext.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Translations.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/WhenModal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString accessibleName(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    return interface ? interface->text(QAccessible::Name) : QString();
}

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

} // namespace

// What a user with a Korean desktop meets in Qt's own dialogs, on a real X
// server, read as a screen reader reads it.
class TestKorean : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Before anything is installed: a folder without catalogues installs
    // nothing and Qt's texts stay as they are.
    void missingCataloguesFallBack()
    {
        QTemporaryDir empty;
        QCOMPARE(Translations::installKorean({u"qtbase"_s}, empty.path()), QStringList());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), u"&Yes"_s);
    }

    void cataloguesInstall()
    {
        QCOMPARE(Translations::installKorean({u"qtbase"_s, u"qtmultimedia"_s, u"qtwebengine"_s}),
                 (QStringList{u"qtbase"_s, u"qtmultimedia"_s, u"qtwebengine"_s}));
    }

    // The exit question in Korean, still answered from the keyboard.
    void exitQuestion_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("exits");
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << int(Qt::AltModifier) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << false;
    }

    void exitQuestion()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, exits);
        Dialogs::Script::clear();
        TMainForm form({u"/noau"_s});
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QString text;
        QStringList names;
        whenModal([&](QWidget *modal) {
            text = modal->findChild<QLabel *>(u"qt_msgbox_label"_s)->text();
            names = buttonNames(modal);
            QTest::keyClick(modal, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        form.actExit->trigger();
        QCOMPARE(text, u"Brastovel을 종료 하시겠습니까?"_s);
        QCOMPARE(names, (QStringList{u"아니요(N)"_s, u"예(Y)"_s}));
        QCOMPARE(form.Quitting, exits);
    }

    // The conversation window's save dialog: its title, labels and buttons.
    void saveDialog()
    {
        Dialogs::Script::clear();
        TBRV connection(nullptr);
        ClientSettings settings;
        QTemporaryDir folder;
        ConversationContext context{connection,
                                    settings,
                                    folder.filePath(u"settings.ini"_s),
                                    [](const QByteArray &) { return true; },
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    {},
                                    {},
                                    {}};
        TSessionForm window(context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString title;
        QStringList labels;
        QStringList buttons;
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                labels.append(accessibleName(dialog->findChild<QLabel *>(QLatin1String(name))));
            buttons = buttonNames(dialog->findChild<QWidget *>(u"buttonBox"_s));
            dialog->reject();
        });
        window.actSave->trigger();
        QCOMPARE(title, u"다른 이름으로 저장"_s);
        QCOMPARE(labels, (QStringList{u"찾아보기:"_s, u"파일 이름:"_s, u"파일 형식:"_s}));
        QCOMPARE(buttons, (QStringList{u"저장(S)"_s, u"취소"_s}));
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
                captions.append(action->text());
        }
        delete menu;
        QVERIFY2(captions.contains(u"붙여넣기(&P)"_s), qPrintable(captions.join(u'|')));
        QVERIFY2(captions.contains(u"모두 선택"_s), qPrintable(captions.join(u'|')));
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestKorean>(argc, argv);
}

#include "tst_korean.moc"
