#include "client/web/WebWindows.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray mappedFiles()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The Mesa driver and what it drags in; glvnd's small dispatch libraries,
// which the GUI library links, do not count.
bool glDriverMapped()
{
    const QByteArray maps = mappedFiles();
    return maps.contains("libLLVM") || maps.contains("_dri.so") || maps.contains("libGLX_mesa")
           || maps.contains("libgallium");
}

// A page of one colour with a title, so that what reaches the screen can be checked.
LocalHttpServer::Response redPage()
{
    return {200,
            QByteArray("<html><head><title>\xed\x9a\x8c\xec\x9b\x90\xea\xb0\x80\xec\x9e\x85</title></head>"
                       "<body style=\"background:#ff0000\"></body></html>"),
            {{"Content-Type", "text/html; charset=utf-8"}},
            true,
            0};
}

// The child's part of exitWithAWindowOpen: open a page, wait for it, end the
// way the client does (with or without freeing the windows first).
int runChild(const QString &url, bool closeFirst)
{
    QWidget *window = WebWindows::openPage(QUrl(url));
    if (!QTest::qWaitFor([&] { return !window->windowTitle().isEmpty() && window->windowTitle() != url; }, 30000))
        return 3;
    if (closeFirst)
        WebWindows::closeAll();
    return 0;
}

// The child's part of rootWithoutTheSandboxSwitch: the page cannot be shown,
// which is said in Korean, and the program goes on to end normally.
int runRootChild(const QString &url)
{
    try {
        WebWindows::openPage(QUrl(url));
    } catch (const std::exception &error) {
        QTextStream(stdout) << QString::fromUtf8(error.what()) << Qt::endl;
        return 7;
    }
    return 0;
}

} // namespace

class TestWebWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: nothing before it may have opened a page.
    void noGlBeforeTheFirstPage()
    {
        QWidget plain;
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!mappedFiles().contains("libQt6WebEngineCore"));
        QVERIFY(!glDriverMapped());
    }

    void pageOpensInItsOwnWindowAndReachesTheScreen()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/zuserform.asp", redPage());

        QPointer<QWidget> window = WebWindows::openPage(QUrl(host.baseUrl() + u"/zuserform.asp"_s));
        QVERIFY(mappedFiles().contains("libQt6WebEngineCore"));
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"회원가입"_s, 30000);
        QCOMPARE(host.requestCount("/zuserform.asp"), 1);

        // Read back from the X server: the page was composited, not just loaded.
        const QPoint centre = window->mapToGlobal(window->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(centre).name(),
                                  u"#ff0000"_s, 10000);

        window->close(); // frees itself
        QTRY_VERIFY(window.isNull());
    }

    // The engine speaks Korean whatever the desktop's locale (this test runs
    // under whatever locale CI has): pages hear "ko", and the engine's own
    // menus and built-in pages follow the same language.
    void engineSpeaksKorean()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/lang",
                         {200,
                          QByteArray("<html><head><script>document.title = 'lang=' + navigator.language;</script>"
                                     "</head><body></body></html>"),
                          {{"Content-Type", "text/html; charset=utf-8"}},
                          true,
                          0});
        QPointer<QWidget> window = WebWindows::openPage(QUrl(host.baseUrl() + u"/lang"_s));
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"lang=ko"_s, 30000);
        WebWindows::closeAll();
    }

    // The page's own menu, on the page and in a form field, says every
    // entry in Korean and offers nothing these windows cannot do.
    void pageMenuIsKorean_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("page") << QPoint(200, 300) << QStringList{u"뒤로"_s, u"앞으로"_s, u"새로 고침"_s};
        QTest::newRow("text field") << QPoint(50, 20)
                                    << QStringList{u"실행 취소"_s, u"다시 실행"_s,          u"잘라내기"_s, u"복사"_s,
                                                   u"붙여넣기"_s,  u"서식 없이 붙여넣기"_s, u"모두 선택"_s};
    }

    void pageMenuIsKorean()
    {
        QFETCH(QPoint, at);
        QFETCH(QStringList, expected);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/form", {200,
                                   QByteArray("<html><head><title>form</title></head><body style=\"margin:0\">"
                                              "<input value=\"abc\" style=\"width:300px;height:40px\"></body></html>"),
                                   {{"Content-Type", "text/html; charset=utf-8"}},
                                   true,
                                   0});
        QPointer<QWidget> window = WebWindows::openPage(QUrl(host.baseUrl() + u"/form"_s));
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"form"_s, 30000);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget *page = nullptr;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->inherits("QWebEngineView"))
                page = child->focusProxy();
        }
        QVERIFY(page);
        // The engine may take a moment before it answers clicks on a fresh
        // page, and before the field is laid out under the click a loaded
        // machine gets the page's menu: asked again until the menu fits.
        QStringList captions;
        for (int attempt = 0; attempt < 10 && captions != expected; ++attempt) {
            QMenu *menu = nullptr;
            QTest::mouseClick(page, Qt::RightButton, {}, at);
            if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                                 2000))
                continue;
            captions.clear();
            for (QAction *action : menu->actions()) {
                if (action->isVisible() && !action->isSeparator())
                    captions.append(action->text());
            }
            menu->close();
            QTest::qWait(200);
        }
        WebWindows::closeAll();
        QCOMPARE(captions, expected);
    }

    void closeAllFreesTheWindows()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/a", redPage());
        QPointer<QWidget> first = WebWindows::openPage(QUrl(host.baseUrl() + u"/a"_s));
        QPointer<QWidget> second = WebWindows::openPage(QUrl(host.baseUrl() + u"/a"_s));
        WebWindows::closeAll();
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
        WebWindows::closeAll(); // nothing left: harmless
    }

    // The engine complains when its profile goes while a page still lives;
    // a child process ends with a window open, as a user's exit does.
    void exitWithAWindowOpen_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<bool>("complaint");
        QTest::newRow("windows freed first") << true << false;
        QTest::newRow("left open (the fault)") << false << true;
    }

    void exitWithAWindowOpen()
    {
        QFETCH(bool, closeFirst);
        QFETCH(bool, complaint);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/zuserform.asp", redPage());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TST_WEBWINDOWS_CHILD"_s, host.baseUrl() + u"/zuserform.asp"_s);
        environment.insert(u"TST_WEBWINDOWS_CLOSE_FIRST"_s, closeFirst ? u"1"_s : u"0"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        // The server lives in this process: keep answering while the child waits.
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(errors.contains("Release of profile requested but WebEnginePage still not deleted"), complaint);
    }

    // The engine's sandbox refuses root and would end the whole program; the
    // page is refused instead, with its cause, and the program runs on.
    void rootWithoutTheSandboxSwitch()
    {
        if (geteuid() != 0)
            QSKIP("only root is refused the engine's sandbox");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QTWEBENGINE_DISABLE_SANDBOX"_s);
        environment.remove(u"QTWEBENGINE_CHROMIUM_FLAGS"_s);
        environment.insert(u"TST_WEBWINDOWS_ROOT_CHILD"_s, u"http://127.0.0.1:1/zaddpay.asp"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 7);
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(said, u"웹 페이지를 열 수 없습니다. 관리자(root) 권한으로 실행 중이라 웹 엔진의 보안 격리(sandbox)를 "
                       u"시작할 수 없습니다. Brastovel을 일반 사용자로 실행하십시오."_s);
    }
};

int main(int argc, char **argv)
{
    // The web engine refuses its sandbox to root, as CI runs.
    const QString rootChildUrl = qEnvironmentVariable("TST_WEBWINDOWS_ROOT_CHILD");
    if (geteuid() == 0 && rootChildUrl.isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As in the client: no shared GL context is asked for at start.
    QApplication app(argc, argv);
    WebWindows::setModuleDirectory(QString::fromUtf8(BRASTOVEL_PROGRAM_DIR));
    if (!rootChildUrl.isEmpty())
        return runRootChild(rootChildUrl);
    const QString childUrl = qEnvironmentVariable("TST_WEBWINDOWS_CHILD");
    if (!childUrl.isEmpty())
        return runChild(childUrl, qEnvironmentVariable("TST_WEBWINDOWS_CLOSE_FIRST") == u"1"_s);
    TestWebWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webwindows.moc"
