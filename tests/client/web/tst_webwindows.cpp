#include "client/web/WebWindows.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <unistd.h>

namespace {

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class TestWebWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageOpensInItsOwnWindowAndLoadsTheEngineOnlyThen()
    {
        QVERIFY(!webEngineMapped());
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/zuserform.asp",
                         {200, QByteArray("<html><head><title>\xed\x9a\x8c\xec\x9b\x90\xea\xb0\x80\xec\x9e\x85</title></head></html>"),
                          {{"Content-Type", "text/html; charset=utf-8"}}, true, 0});

        QWidget *window = WebWindows::openPage(QUrl(host.baseUrl() + u"/zuserform.asp"_qs));
        QVERIFY(webEngineMapped());
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"회원가입"_qs, 30000);
        QCOMPARE(host.requestCount("/zuserform.asp"), 1);
        window->close(); // frees itself
    }
};

int main(int argc, char **argv)
{
    // The web engine refuses its sandbox to root, as CI runs.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webwindows.moc"
