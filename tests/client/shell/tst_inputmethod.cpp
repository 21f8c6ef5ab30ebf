// Hangul typed through a real input method: ibus-daemon with ibus-hangul
// (started by tests/support/with-ibus.sh) or fcitx5 with fcitx5-hangul
// (tests/support/with-fcitx5.sh) and Qt's input context for it, keys typed on
// the private X server with XTEST (xdotool), and the exact bytes a scripted
// server receives.
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "client/signin/TLogin.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/InputMethodGuard.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/WhenModal.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};
constexpr int xdotoolWaitMs = 10000;
// Long enough for the engine's answers over the bus, also under a full run.
constexpr int settleMs = 300;

// Runs xdotool with args and lets the event loop run meanwhile; false when it
// failed or did not end in time.
bool xdotool(const QStringList &args)
{
    QProcess process;
    process.start(u"xdotool"_s, args);
    if (!process.waitForStarted(xdotoolWaitMs))
        return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, xdotoolWaitMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Types keys of the 2-set layout, one by one, as the keyboard would.
bool typeKeys(const QString &keys)
{
    QStringList args{u"key"_s, u"--delay"_s, u"40"_s};
    for (const QChar key : keys)
        args.append(key == u' ' ? u"space"_s : QString(key));
    return xdotool(args) && (QTest::qWait(settleMs), true);
}

bool click(QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s})
           && (QTest::qWait(settleMs), true);
}

// What the input method shows in edit, not yet part of its text.
QString composingOf(const QPlainTextEdit *edit)
{
    return edit->textCursor().block().layout()->preeditAreaText();
}

} // namespace

class TestInputMethod : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TMainForm> form;

    bool serverDone()
    {
        const bool done = server->waitDone();
        if (!done)
            qWarning() << server->error();
        return done;
    }

    // Signed in as "me" with the contact Junho (1001).
    bool signIn()
    {
        server = std::make_unique<ScriptedServer>();
        form = std::make_unique<TMainForm>(noUpdateCheck);
        form->connection()->Host = u"127.0.0.1"_s;
        form->connection()->Port = server->port();
        form->connection()->Userid = "me";
        form->connection()->Password = "pw";
        server->accept()
            .answerSignIn("LO:me,pw", "GR:1,Friends/", "AC:1,Junho,01033334444,V1,1001,0/")
            .sendLine("RV:50");
        return form->connection()->Connect() && serverDone()
               && QTest::qWaitFor([this] { return form->connection()->CashCount == 50; });
    }

    TSessionForm *openJunho()
    {
        named<ContactTree>(*form, "TVuserlist")
            ->setCurrentItem(named<ContactTree>(*form, "TVuserlist")->FindContactByPort("1001"));
        named<QAction>(*form, "actSendText")->trigger();
        TSessionForm *window = form->FindSession("1001");
        if (window) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                return nullptr;
            window->SendText->setFocus();
            QTest::qWait(settleMs); // fcitx5 makes the input's context over the bus
        }
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(), "xdotool is not installed (package xdotool)");
        // Set by the wrapper that started the input method (ibus or fcitx).
        QVERIFY(!qgetenv("QT_IM_MODULE").isEmpty());
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    }

    // The engine composes at all: 가 from r and k, 나 still composing.
    void engineComposes()
    {
        Cp949TextEdit edit(80);
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        QTest::qWait(settleMs); // fcitx5 makes the input's context over the bus
        QVERIFY(typeKeys(u"rksk"_s));
        QCOMPARE(edit.toPlainText(), u"가"_s);
        QCOMPARE(composingOf(&edit), u"나"_s);
    }

    // 한글 with 글 composing, then a click before 한: 글 is committed where
    // it was composed, once, and the next syllable composes at the click.
    void clickInsideWhileComposing_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::newRow("conversation text") << true;
        QTest::newRow("guarded line") << false;
    }

    void clickInsideWhileComposing()
    {
        QFETCH(bool, multiLine);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *input = nullptr;
        if (multiLine) {
            input = new Cp949TextEdit(80);
        } else {
            input = new QLineEdit;
            InputMethodGuard::install(input);
        }
        layout->addWidget(input);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        input->setFocus();
        QTest::qWait(settleMs); // fcitx5 makes the input's context over the bus
        QVERIFY(typeKeys(u"gksrmf"_s));
        const auto textOf = [&] {
            if (multiLine)
                return static_cast<QPlainTextEdit *>(input)->toPlainText();
            return static_cast<QLineEdit *>(input)->text();
        };
        const auto caret = [&] {
            if (multiLine)
                return static_cast<QPlainTextEdit *>(input)->textCursor().position();
            return static_cast<QLineEdit *>(input)->cursorPosition();
        };
        QCOMPARE(textOf(), u"한"_s);

        // Just inside the left edge of the line: before 한.
        QWidget *surface = multiLine ? static_cast<QPlainTextEdit *>(input)->viewport() : input;
        const int line =
            multiLine ? static_cast<QPlainTextEdit *>(input)->cursorRect().center().y() : surface->height() / 2;
        const QPoint at = surface->mapToGlobal(QPoint(multiLine ? 2 : 4, line));
        QVERIFY(xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s}));
        QTest::qWait(settleMs);
        QCOMPARE(textOf(), u"한글"_s);
        QCOMPARE(caret(), 0);

        QVERIFY(typeKeys(u"sk"_s)); // 나 composing at the caret
        QVERIFY(xdotool({u"key"_s, u"End"_s}));
        QTest::qWait(settleMs);
        QCOMPARE(textOf(), u"나한글"_s);
    }

    void loginIdThenClickIntoThePassword()
    {
        server = std::make_unique<ScriptedServer>();
        InstallationSettings installation;
        installation.messagingPort = server->port();
        form = std::make_unique<TMainForm>(noUpdateCheck, installation);
        form->show();
        bool typed = false;
        whenModal([&](QWidget *modal) {
            auto *login = qobject_cast<TLogin *>(modal);
            QVERIFY(login);
            // A failed step ends the dialog rather than leaving it open.
            const auto closeOnFailure = qScopeGuard([&] {
                if (!typed)
                    login->reject();
            });
            QVERIFY(QTest::qWaitForWindowActive(login));
            login->Userid->clear();
            login->Password->clear();
            login->Userid->setFocus();
            QTest::qWait(settleMs);           // fcitx5 makes the input's context over the bus
            QVERIFY(typeKeys(u"rlacjftn"_s)); // 김철수, 수 still composing
            QVERIFY(click(login->Password));
            QVERIFY(login->Password->hasFocus());
            QVERIFY(typeKeys(u"secret1"_s));
            QCOMPARE(login->Userid->text(), u"김철수"_s);
            typed = true;
            QVERIFY(xdotool({u"key"_s, u"Return"_s}));
        });
        named<QAction>(*form, "actLogin")->trigger();
        QVERIFY(QTest::qWaitFor([&] { return typed; }, 30000));
        server->accept().expectLine("LO:\xB1\xE8\xC3\xB6\xBC\xF6,secret1"); // 김철수
        QVERIFY(serverDone());
        form.reset();
        server.reset();
    }

    // 한글 with 글 composing, sent by a click on 보내기; then 안녕 with 녕
    // composing, sent by Alt+S. Nothing stays behind in the box.
    void sendWhileComposing()
    {
        QVERIFY(signIn());
        TSessionForm *window = openJunho();
        QVERIFY(window);
        server->expectLine("RC:").expectLine("H:1001:\xC7\xD1\xB1\xDB").expectLine("RC:"); // 한글
        QVERIFY(typeKeys(u"gksrmf"_s));
        QCOMPARE(composingOf(window->SendText), u"글"_s);
        QVERIFY(click(window->SendBtn));
        QVERIFY(serverDone());
        QCOMPARE(window->SendText->toPlainText(), QString());
        QCOMPARE(composingOf(window->SendText), QString());
        QVERIFY(window->SendText->hasFocus());

        server->expectLine("RC:").expectLine("H:1001:\xBE\xC8\xB3\xE7").expectLine("RC:"); // 안녕
        QVERIFY(typeKeys(u"dkssud"_s));
        QCOMPARE(composingOf(window->SendText), u"녕"_s);
        QVERIFY(xdotool({u"key"_s, u"alt+s"_s}));
        QVERIFY(serverDone());
        QTest::qWait(settleMs);
        QCOMPARE(window->SendText->toPlainText(), QString());
        QCOMPARE(composingOf(window->SendText), QString());
        form.reset();
        server.reset();
    }

    // At 79 bytes a composing syllable is counted and refused with a word
    // when committed; the 79 bytes go out as they stand.
    void limitWhileComposing()
    {
        QVERIFY(signIn());
        TSessionForm *window = openJunho();
        QVERIFY(window);
        window->setSendText(QString(39, u'나') + u"a"_s);
        QVERIFY(typeKeys(u"rk"_s)); // 가 composing
        QCOMPARE(composingOf(window->SendText), u"가"_s);
        QCOMPARE(window->spSkinStatusPanel1->text(), u"-1자 남음"_s);
        QVERIFY(typeKeys(u"s"_s)); // 간: still one syllable, still two bytes
        QVERIFY(typeKeys(u"k"_s)); // 가 committed, 나 composing
        QCOMPARE(window->SendText->toPlainText(), QString(39, u'나') + u"a"_s);
        QCOMPARE(composingOf(window->SendText), u"나"_s);
        QVERIFY2(window->spSkinStatusPanel1->text().contains(u"'가'은(는) 80자를 넘어 넣지 못했습니다"_s),
                 qPrintable(window->spSkinStatusPanel1->text()));
        QVERIFY(xdotool({u"key"_s, u"BackSpace"_s, u"BackSpace"_s})); // 나, then ㄴ taken back
        QTest::qWait(settleMs);
        QCOMPARE(composingOf(window->SendText), QString());
        QVERIFY(window->spSkinStatusPanel1->text().startsWith(u"1자 남음"_s));

        QByteArray expected = "H:1001:";
        for (int i = 0; i < 39; ++i)
            expected += "\xB3\xAA"; // 나
        server->expectLine("RC:").expectLine(expected + 'a').expectLine("RC:");
        QVERIFY(click(window->SendBtn));
        QVERIFY(serverDone());
        form.reset();
        server.reset();
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestInputMethod>(argc, argv);
}

#include "tst_inputmethod.moc"
