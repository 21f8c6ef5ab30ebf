#pragma once

#include "client/contacts/ContactTree.h"
#include "client/contacts/TUserAddForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/WhenModal.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Fills the add dialog that actAddUser opens and presses OK.
inline void addThroughDialog(TMainForm &form, const QString &preNum, const QString &number, const QString &nickName)
{
    whenModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<TUserAddForm *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->Mode, int(TUserAddForm::AddMode));
        dialog->cbPreNum->setCurrentText(preNum);
        dialog->edNumber->setText(number);
        dialog->edNickName->setText(nickName);
        dialog->OkBtn->click();
    });
    named<QAction>(form, "actAddUser")->trigger();
}

// The open confirmation dialogs, oldest first.
inline QList<TUserAddForm *> confirmations()
{
    QList<TUserAddForm *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TUserAddForm *>(widget); form && form->isVisible())
            found.append(form);
    return found;
}

// The main window signed in against a scripted server, with the contact list
// the test gives. Later steps are queued on server by the test.
struct SignedInWindow
{
    ScriptedServer server;
    std::unique_ptr<TMainForm> form;

    // The window pointed at the server and not signed in; the test drives the sign-in.
    struct SignedOut
    {
    };
    explicit SignedInWindow(SignedOut)
    {
        InstallationSettings installation;
        installation.messagingPort = server.port();
        form = std::make_unique<TMainForm>(QStringList{QStringLiteral("/noau")}, installation);
        form->show();
        form->connection()->Host = QStringLiteral("127.0.0.1");
        form->connection()->Port = server.port();
    }

    explicit SignedInWindow(const QByteArray &groups = "GR:3,Family/7,Work",
                            const QByteArray &contacts = "AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0")
        : SignedInWindow(SignedOut{})
    {
        server.accept()
            .expectLine("LO:,")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine(groups)
            .expectLine("AC:")
            .sendLine(contacts)
            .expectLine("RC:");
        if (!form->connection()->Connect() || !done()
            || !QTest::qWaitFor([this] { return form->connection()->State == LoggedIn; }))
            qWarning("the window did not sign in");
    }

    ContactTree &tree() const { return *named<ContactTree>(*form, "TVuserlist"); }

    // Runs the server's queued steps; false (with the reason logged) on failure.
    bool done()
    {
        const bool ok = server.waitDone();
        if (!ok)
            qWarning("%s", qPrintable(server.error()));
        return ok;
    }

    // The tree as captions in display order, children marked "-".
    QStringList captions() const
    {
        QStringList result;
        for (ContactNode *node : tree().nodesInOrder())
            result.append((node->parent() ? QStringLiteral("-") : QString()) + node->text(0));
        return result;
    }

    ContactNode *node(const QString &caption) const
    {
        for (ContactNode *node : tree().nodesInOrder())
            if (node->text(0) == caption)
                return node;
        return nullptr;
    }

    void select(const QString &caption) const { tree().setCurrentItem(node(caption)); }
};
