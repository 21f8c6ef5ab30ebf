/*
 * Opens the web pages of the messenger against a local HTTP server and checks three things: the
 * windows that appear, the requests they send, and the frames that clicked links hand back to the
 * program. One server serves the whole run and its request counts add up across tests, so a test
 * either asks for a URL not used before or compares with an earlier count. The user id, the
 * signed-in flag and the collected frames are members that the services read or fill, and they are
 * reset before each test. Pages load asynchronously, hence the waits of up to 30 seconds.
 */
#include "client/options/TOptionForm.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "client/web/WebModule.h"
#include "client/web/WebPages.h"
#include "client/web/WebWindows.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The title matters beyond looks: the tests recognise a loaded page by it, so pages shown one
// after the other in the same view need different titles.
LocalHttpServer::Response html(const QByteArray &title, const QByteArray &body)
{
    return {200,
            "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
            {{"Content-Type", "text/html; charset=utf-8"}},
            true,
            0};
}

// The choice a page hands back, as the emoticon page of the stand-in offers it.
const QByteArray emoticonLink = "<a id=\"choice\" href=\"brastovel:text?port=1234&amp;text=%5E%5E\">^^</a>";

// Returns the first main window that is not in the earlier list, or null if there is none. Take
// the list just before the action under test. Its pointers are only compared, not followed, so a
// window deleted since then does no harm. Plain QWidget windows, such as the tests' own, are
// passed over.
QWidget *newestBrowserWindow(const QList<QWidget *> &before)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget) && qobject_cast<QMainWindow *>(widget))
            return widget;
    }
    return nullptr;
}

// Clicks the middle of the element with the id as a user does, with the
// mouse, once the page with that title has loaded.
void clickElement(QWebEngineView *view, const QString &title, const QString &id)
{
    // On a timeout this macro returns from clickElement only; the failure is recorded, but the
    // calling test carries on with its next line.
    QTRY_VERIFY2_WITH_TIMEOUT(
        view->title() == title,
        qPrintable(u"waiting for \"%1\", showing \"%2\" (%3)"_s.arg(title, view->title(), view->url().toString())),
        30000);
    // Shared with the callback, which may still run after a timeout has ended this function; a
    // reference to a local variable would then dangle.
    auto middle = std::make_shared<QVariant>();
    // The rectangle is relative to the visible part of the page, as the mouse position is. An
    // element at left 8 with width 20 gives x = 8 + 10 = 18.
    view->page()->runJavaScript(u"(function () { const r = document.getElementById('%1').getBoundingClientRect();"
                                u" return [r.left + r.width / 2, r.top + r.height / 2]; })()"_s.arg(id),
                                [middle](const QVariant &result) { *middle = result; });
    QTRY_VERIFY_WITH_TIMEOUT(middle->isValid(), 30000);
    const QPoint point(middle->toList().value(0).toInt(), middle->toList().value(1).toInt());
    // The view passes input on to an inner widget, its focus proxy; mouse events sent to the view
    // itself would not reach the page.
    QWidget *input = view->focusProxy();
    QVERIFY(input);
    QTest::mouseMove(input, point);
    QTest::mouseClick(input, Qt::LeftButton, {}, point);
}

// For pages whose link has the id "choice". The title must be that of the page expected, or the
// click waits until it times out.
void clickChoice(QWidget *form, const QString &title)
{
    auto *view = form->findChild<QWebEngineView *>(u"EmbeddedWB1"_s);
    QVERIFY(view);
    clickElement(view, title, u"choice"_s);
}

} // namespace

class TestWebPages : public QObject
{
    Q_OBJECT

    LocalHttpServer host;
    // Raw bytes in a legacy Korean encoding, not UTF-8. The expected URLs carry them escaped byte
    // by byte, as %B9%CE%C1%F6.
    QByteArray userid = "\xb9\xce\xc1\xf6"; // 민지
    bool signedIn = false;
    QList<CopyData::Frame> frames;

    // The lambdas read the members when they are called, so a test can change userid or signedIn
    // after it has built its WebPages. The main window is only pointed to and has to outlive the
    // pages.
    WebPages::Services services(QWidget *mainWindow)
    {
        return {mainWindow, host.baseUrl(), [this] { return userid; }, [this] { return signedIn; },
                [this](const CopyData::Frame &frame) { frames.append(frame); }};
    }

private Q_SLOTS:
    // Responses are registered by path alone, while the tests count requests by path and query, so
    // one answer serves all user ids and ports.
    void initTestCase()
    {
        QVERIFY(host.listen());
        host.setResponse("/messenger/znewhelp.asp", html("help", "help"));
        host.setResponse("/messenger/zimo_msg.asp", html("emoticons", emoticonLink));
        host.setResponse("/messenger/zoption_msg.asp", html("tones", "tones"));
        host.setResponse("/messenger/zpreen_msg.asp", html("reserved", "reserved"));
        host.setResponse("/zaddpay.asp", html("recharge", "recharge"));
    }

    // Runs before each test function. The server's responses and counts are left as they are.
    void init()
    {
        frames.clear();
        userid = "\xb9\xce\xc1\xf6";
        signedIn = false;
    }

    void helpFormIsReusedAndResizedOnEveryUse()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        pages.actHelpExecute();
        QPointer<QWidget> help = pages.HelpForm;
        QVERIFY(help);
        QCOMPARE(help->objectName(), u"HelpForm"_s);
        QCOMPARE(help->parentWidget(), &mainWindow);
        QVERIFY(help->isWindow());
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), u"도움말 - Brastovel"_s);
        QCOMPARE(help->size(), QSize(550, 430));
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/znewhelp.asp?uid=%B9%CE%C1%F6"), 1, 30000);

        // Closing only hides it; the next use shows the same window at its size again.
        help->resize(300, 200);
        // The QPointer would turn null if closing deleted the window, so the check after this line
        // shows that it survived.
        help->close();
        QVERIFY(help);
        // An unescaped & would end the uid parameter early, so a%26b%20c is expected. The changed
        // id also makes a new URL, whose count starts from 0.
        userid = "a&b c";
        pages.actHelpExecute();
        QCOMPARE(pages.HelpForm, help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->size(), QSize(550, 430));
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/znewhelp.asp?uid=a%26b%20c"), 1, 30000);
    }

    void emoticonWindowIsSharedAndRepointed()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        QWidget first;
        QWidget second;
        pages.showEmoticons(&first, "1111");
        QPointer<QWidget> emoticons = pages.EmoticonForm;
        QVERIFY(emoticons);
        QCOMPARE(emoticons->objectName(), u"EmoticonForm"_s);
        QCOMPARE(emoticons->windowTitle(), u"이모티콘 - Brastovel"_s);
        QCOMPARE(emoticons->size(), QSize(550, 430));
        emoticons->resize(400, 300); // kept: only a new window gets the size

        // A second conversation with another port gets the same window, loaded again with its own
        // port in the query, so that a choice goes to the conversation that asked last.
        pages.showEmoticons(&second, "2222");
        QCOMPARE(pages.EmoticonForm, emoticons);
        QCOMPARE(emoticons->size(), QSize(400, 300));
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zimo_msg.asp?usid=%B9%CE%C1%F6&port=2222"), 1, 30000);

        // A conversation window that goes takes the shared window along.
        pages.closeEmoticons();
        // Checked with no event loop in between: closeEmoticons has to delete the window at once,
        // not schedule it for later.
        QVERIFY(!emoticons);
        pages.showEmoticons(&second, "2222");
        QVERIFY(pages.EmoticonForm);
        QVERIFY(pages.EmoticonForm != emoticons);
    }

    void groupEmoticonsAndRingTonesBelongToTheirWindows()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        // On the heap because the test deletes it halfway through, to see its emoticon window go
        // with it.
        auto *groupSend = new QWidget;
        QPointer<QWidget> GroupEmoticonForm;
        pages.showGroupEmoticons(GroupEmoticonForm, groupSend);
        QVERIFY(GroupEmoticonForm);
        QCOMPARE(GroupEmoticonForm->parentWidget(), groupSend);
        QCOMPARE(GroupEmoticonForm->windowTitle(), u"이모티콘 - Brastovel"_s);
        // Port 0 stands in the query where a conversation would give its own. No other test uses
        // this URL, so the count is exactly 1.
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zimo_msg.asp?usid=%B9%CE%C1%F6&port=0"), 1, 30000);
        delete groupSend;
        QVERIFY(!GroupEmoticonForm);

        QWidget options;
        QPointer<QWidget> ringTones;
        pages.showRingTones(ringTones, &options);
        QPointer<QWidget> first = ringTones;
        // A plain count of 1 holds because test functions run in the order they are declared and
        // none before this one asks for the ring-tone page.
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6"), 1, 30000);
        pages.showRingTones(ringTones, &options);
        QCOMPARE(ringTones, first);
        QCOMPARE(ringTones->windowTitle(), u"도착음 - Brastovel"_s);
        QCOMPARE(ringTones->size(), QSize(550, 430));
        // The window is reused but its page is loaded afresh, so the same URL is counted a second
        // time.
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6"), 2, 30000);
    }

    void ringToneWindowGoesWithTheOptionsDialog()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        ArrivalSoundPlayer player;
        // The test above has already asked for this page twice in a full run, so before is 2 there
        // and the two clicks should bring the count to 3 and 4. Run alone, the test starts from 0.
        const int before = host.requestCount("/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6");
        TOptionForm dialog(&mainWindow, {&player, host.baseUrl(), &pages});
        ClientSettings settings;
        settings.Alram = true;
        dialog.setFields(settings);
        dialog.show();
        QTest::mouseClick(dialog.alrambtn, Qt::LeftButton);
        QPointer<QWidget> ringTones = dialog.RingToneForm;
        QVERIFY(ringTones && ringTones->isVisible());
        QCOMPARE(ringTones->parentWidget(), &dialog);
        QCOMPARE(ringTones->windowTitle(), u"도착음 - Brastovel"_s);
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6"), before + 1, 30000);
        QTest::mouseClick(dialog.alrambtn, Qt::LeftButton);
        QCOMPARE(dialog.RingToneForm, ringTones);
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zoption_msg.asp?usid=%B9%CE%C1%F6"), before + 2, 30000);

        // Closing the dialog takes the ring-tone window down.
        dialog.reject();
        // The dialog itself still exists here, being a local variable, so the window is gone
        // because of reject and not through its parent's destruction.
        QVERIFY(!ringTones);
    }

    void rechargeIsPostedOnlyWhileSignedIn()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        // Taken once, before the signed-out attempt. That attempt must open nothing, so the same
        // list still serves to find the window of the second one.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        pages.actMoneyExecute();
        QVERIFY(!newestBrowserWindow(before));

        signedIn = true;
        userid = "a&b";
        pages.actMoneyExecute();
        QWidget *window = newestBrowserWindow(before);
        QVERIFY(window);
        QVERIFY(window->parentWidget() == nullptr); // lives on by itself
        QVERIFY(window->findChild<QToolBar *>()->isVisible());
        QVERIFY(static_cast<QMainWindow *>(window)->menuBar()->isVisible());
        QVERIFY(window->findChild<QStatusBar *>());
        // Different limits mean the user can resize the window; the reserved-message window has
        // equal ones.
        QVERIFY(window->minimumSize() != window->maximumSize());
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/zaddpay.asp"), 1, 30000);
        const LocalHttpServer::Request request = host.requests().constLast();
        QCOMPARE(request.method, "POST"_ba);
        // The id a&b has to arrive as a%26b, or the form would be split into an extra field at the
        // ampersand.
        QCOMPARE(request.body, "UserID=a%26b&Action=Log-in"_ba);
        QCOMPARE(request.headers.value("content-type"), "application/x-www-form-urlencoded"_ba);
        window->close();
    }

    void reservedSendsWithoutBars()
    {
        QWidget mainWindow;
        WebPages pages(services(&mainWindow));
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        pages.ReservedMsgClick();
        QWidget *window = newestBrowserWindow(before);
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(520, 400));
        // Equal limits fix the size at 520 by 400.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!window->findChild<QToolBar *>());
        // Asks menuWidget because QMainWindow::menuBar creates an empty bar when there is none,
        // which would defeat the check.
        QVERIFY(!static_cast<QMainWindow *>(window)->menuWidget());
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/messenger/zpreen_msg.asp?usid=%B9%CE%C1%F6"), 1, 30000);
        QCOMPARE(host.requests().constLast().method, "GET"_ba);
        window->close();
    }

    void linksCountOnlyFromTheWebHost()
    {
        // Two servers listening at once cannot share both address and port, which makes them
        // separate origins to the browser.
        LocalHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        // Tells its own host when the click has landed.
        elsewhere.setResponse("/other.html",
                              html("other", "<a id=\"choice\" onclick=\"fetch('/clicked')\""
                                            " href=\"brastovel:text?port=1234&amp;text=%5E%5E\">^^</a>"));

        QWidget mainWindow;
        QWidget conversation;
        WebPages pages(services(&mainWindow));
        pages.showEmoticons(&conversation, "1234");
        QPointer<QWidget> form = pages.EmoticonForm;
        clickChoice(form, u"emoticons"_s);
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 1, 30000);
        QCOMPARE(frames[0].kind, 0u);
        // The link's port=1234 and text=%5E%5E come out as port, colon and decoded text: %5E is ^,
        // hence 1234:^^.
        QCOMPARE(frames[0].text, "1234:^^"_ba);
        // The link is handed over, never loaded: the page stays.
        auto *view = form->findChild<QWebEngineView *>(u"EmbeddedWB1"_s);
        QCOMPARE(view->url().path(), u"/messenger/zimo_msg.asp"_s);

        // The same link on a page of another origin does nothing.
        WebWindows::module().navigate(form, QUrl(elsewhere.baseUrl() + u"/other.html"_s));
        clickChoice(form, u"other"_s);
        // Proves that the click reached the link on the foreign page; without this, an empty
        // result could just mean that the mouse missed.
        QTRY_COMPARE_WITH_TIMEOUT(elsewhere.requestCount("/clicked"), 1, 30000);
        // That nothing happens cannot be awaited, so a frame gets half a second to turn up before
        // the count is compared.
        QTest::qWait(500);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(view->url().path(), u"/other.html"_s);
    }

    // Another conversation may repoint the window right after a click: the
    // followed link must not start a navigation of its own that cancels the
    // new page.
    void aPageOpenedRightAfterAClickStillLoads()
    {
        host.setResponse("/next.html", html("next", "next"));
        QWidget mainWindow;
        QWidget conversation;
        WebPages pages(services(&mainWindow));
        pages.showEmoticons(&conversation, "1234");
        QPointer<QWidget> form = pages.EmoticonForm;
        auto *view = form->findChild<QWebEngineView *>(u"EmbeddedWB1"_s);
        clickChoice(form, u"emoticons"_s);
        // Follows the click with no wait between them, so the link may still be in progress when
        // the new page is requested. Both results are then required: the new page loads and the
        // choice arrives.
        WebWindows::module().navigate(form, QUrl(host.baseUrl() + u"/next.html"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(view->title() == u"next"_s,
                                  qPrintable(u"still showing \"%1\" (%2)"_s.arg(view->title(), view->url().toString())),
                                  30000);
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 1, 30000);
        QCOMPARE(frames[0].text, "1234:^^"_ba);
    }

    // What decides is the frame the link is in, and that the user followed
    // it: a frame of another origin inside the web host's page, whose link
    // would take the whole page, counts as another origin; the web host's
    // own script following a link counts as nobody.
    void linksCountOnlyWhenTheUserFollowsThemInTheWebHostsFrame()
    {
        LocalHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        // Fills its frame; tells its own host when the click has landed.
        elsewhere.setResponse("/inner.html",
                              html("inner", "<a id=\"choice\" target=\"_top\" onclick=\"fetch('/clicked')\""
                                            " style=\"display:block;width:100%;height:100%\""
                                            " href=\"brastovel:text?port=1234&amp;text=framed\">framed</a>"));
        // The link fills the 300 by 150 frame, so a click on the middle of the frame lands on it.
        // The outer script cannot measure elements inside a document of another origin, but it can
        // measure the iframe element.
        host.setResponse("/framed.html",
                         html("framed", "<iframe id=\"frame\" style=\"width:300px;height:150px;border:0\" src=\""
                                            + elsewhere.baseUrl().toUtf8() + "/inner.html\"></iframe>"));
        // Tries two ways without a user: a scripted click while the page loads, then 200 ms later
        // a direct change of location. The request for /ran marks the point where both have been
        // tried.
        host.setResponse("/scripted.html",
                         html("scripted",
                              "<a id=\"choice\" href=\"brastovel:text?port=1234&amp;text=scripted\">x</a>"
                              "<script>document.getElementById('choice').click();"
                              "setTimeout(function () { location.href = 'brastovel:text?port=1234&text=late';"
                              " fetch('/ran'); }, 200);</script>"));

        QWidget mainWindow;
        QWidget conversation;
        WebPages pages(services(&mainWindow));
        pages.showEmoticons(&conversation, "1234");
        QPointer<QWidget> form = pages.EmoticonForm;
        auto *view = form->findChild<QWebEngineView *>(u"EmbeddedWB1"_s);
        // Lets the first page finish loading, so that its late arrival does not mix with the
        // navigation that follows.
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"emoticons"_s, 30000);
        frames.clear();

        WebWindows::module().navigate(form, QUrl(host.baseUrl() + u"/scripted.html"_s));
        QTRY_COMPARE_WITH_TIMEOUT(host.requestCount("/ran"), 1, 30000);
        QTest::qWait(500);
        QCOMPARE(frames.size(), 0);

        WebWindows::module().navigate(form, QUrl(host.baseUrl() + u"/framed.html"_s));
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"framed"_s, 30000);
        // The frame's content may take a moment to take input: click until it
        // reports the click.
        for (int attempt = 0; attempt < 20 && elsewhere.requestCount("/clicked") == 0; ++attempt) {
            // Aims at the iframe element of the outer page, whose title is the one to wait for;
            // the inner page's title does not show in the view.
            clickElement(view, u"framed"_s, u"frame"_s);
            QTest::qWait(500);
        }
        QVERIFY(elsewhere.requestCount("/clicked") > 0);
        QTest::qWait(500);
        QCOMPARE(frames.size(), 0);
        QCOMPARE(view->url().path(), u"/framed.html"_s);

        // The same frame served by the web host itself counts.
        host.setResponse("/inner.html",
                         html("inner", "<a id=\"choice\" target=\"_top\" style=\"display:block;width:100%;height:100%\""
                                       " href=\"brastovel:text?port=1234&amp;text=own\">own</a>"));
        // The counterpart to the foreign frame: the same nesting and the same _top target, but the
        // relative src loads the inner page from the web host. A frame arriving here shows that
        // the origin made the difference before, not the nesting.
        host.setResponse("/own-framed.html",
                         html("own framed", "<iframe id=\"frame\" style=\"width:300px;height:150px;border:0\""
                                            " src=\"/inner.html\"></iframe>"));
        WebWindows::module().navigate(form, QUrl(host.baseUrl() + u"/own-framed.html"_s));
        for (int attempt = 0; attempt < 20 && frames.isEmpty(); ++attempt) {
            clickElement(view, u"own framed"_s, u"frame"_s);
            // Half a second after each click lets a choice arrive before the loop looks again; a
            // hasty second click could bring a second frame and break the count of 1.
            QTest::qWait(500);
        }
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].text, "1234:own"_ba);
    }
};

int main(int argc, char **argv)
{
    // The web engine refuses its sandbox to root, as CI runs.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This test links the web engine itself, so it shares the GL context as the module needs.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt requires the context-sharing attribute to be set before the application object exists,
    // and the sandbox variable has to be in the environment before the web engine starts, so both
    // come above this line.
    QApplication app(argc, argv);
    // Has to come before the tests, which reach the web module through WebPages and
    // WebWindows::module.
    WebWindows::setModuleDirectory(QString::fromUtf8(BRASTOVEL_PROGRAM_DIR));
    TestWebPages test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webpages.moc"
