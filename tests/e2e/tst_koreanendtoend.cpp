// The built client on a real X server under a Korean locale: it loads Qt's
// Korean catalogues, and its exit question answers the keys a user presses.
#include "DemoAccount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);

QByteArray mappedFiles(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The main window of the client (the only window titled so before a box opens).
QString mainWindowOf()
{
    const QStringList found =
        DemoAccount::xdotool({u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"^Brastovel$"_s});
    return found.value(0);
}

qsizetype visibleWindows()
{
    return DemoAccount::xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Brastovel$"_s}).size();
}

} // namespace

class TestKoreanEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitQuestionFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("exits");
        QTest::newRow("Alt+Y") << u"alt+y"_s << true;
        QTest::newRow("Return") << u"Return"_s << true;
        QTest::newRow("Alt+N") << u"alt+n"_s << false;
    }

    void exitQuestionFromTheKeyboard()
    {
        QFETCH(QString, answer);
        QFETCH(bool, exits);
        QTemporaryDir configHome;
        QTemporaryDir runtimeDir;
        QVERIFY(QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
        environment.insert(u"LANG"_s, u"ko_KR.UTF-8"_s);
        environment.remove(u"LC_ALL"_s);
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(clientProgram, {u"/noau"_s});
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));

        const QString window = mainWindowOf();
        QVERIFY(!window.isEmpty());
        // Qt's own texts come from the Korean catalogues the program loaded.
        const QByteArray maps = mappedFiles(client.processId());
        QVERIFY(maps.contains("/qtbase_ko.qm"));
        QVERIFY(maps.contains("/qtwebengine_ko.qm"));

        // File menu, Exit: the question opens; the answer is a key.
        DemoAccount::xdotool({u"windowfocus"_s, u"--sync"_s, window});
        DemoAccount::xdotool({u"key"_s, u"--window"_s, window, u"alt+f"_s});
        QTest::qWait(300);
        DemoAccount::xdotool({u"key"_s, u"x"_s});
        // The question is a second window of the same title.
        QVERIFY(QTest::qWaitFor([] { return visibleWindows() == 2; }, 10000));
        QTest::qWait(300);
        DemoAccount::xdotool({u"key"_s, answer});

        if (exits) {
            QVERIFY(client.waitForFinished(20000));
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
            // Ended as a confirmed exit does: the settings saved.
            const QSettings ini(configHome.filePath(u"Brastovel/Brastovel.ini"_s), QSettings::IniFormat);
            QVERIFY(ini.contains(u"PATH"_s));
            QVERIFY(!ini.contains(u"PID"_s));
        } else {
            // The question closed, the program goes on.
            QVERIFY(QTest::qWaitFor([] { return visibleWindows() == 1; }, 10000));
            QTest::qWait(500);
            QCOMPARE(client.state(), QProcess::Running);
            client.terminate();
            QVERIFY(client.waitForFinished(20000));
        }
    }
};

QTEST_GUILESS_MAIN(TestKoreanEndToEnd)
#include "tst_koreanendtoend.moc"
