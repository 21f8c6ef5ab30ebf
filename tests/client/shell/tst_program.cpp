#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

// The built client program, each case with its own settings and runtime folder.
class TestProgram : public QObject
{
    Q_OBJECT

    struct Home
    {
        QTemporaryDir dir;
        QString config() const { return dir.filePath(u"config"_s); }
        QString runtime() const { return dir.filePath(u"runtime"_s); }
        QString ini() const { return config() + u"/Brastovel/Brastovel.ini"_s; }
        QString lock() const { return runtime() + u"/Brastovel Running"_s; }
    };

    static bool prepare(const Home &home)
    {
        return home.dir.isValid() && QDir().mkpath(home.runtime())
               && QFile::setPermissions(home.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static QProcessEnvironment environment(const Home &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.runtime());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.config());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return environment;
    }

    // The program handles the signal (its handler is installed), read from
    // the kernel's view of the process.
    static bool handles(const QString &pid, int signalNumber)
    {
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
        }
        return false;
    }

    // Starts the client with "/noau" and waits until it has written its
    // process id with its settings; the id, or empty when it did not.
    static QString startWithoutCheck(const Home &home, QProcess &program)
    {
        program.setProcessEnvironment(environment(home));
        program.start(QStringLiteral(BRASTOVEL_PROGRAM), {u"/noau"_s});
        if (!program.waitForStarted())
            return {};
        const QString pid = QString::number(program.processId());
        const bool written = QTest::qWaitFor(
            [&] { return QSettings(home.ini(), QSettings::IniFormat).value(u"PID"_s).toString() == pid; }, 20000);
        return written ? pid : QString();
    }

private Q_SLOTS:
    void versionRunsNothingElse()
    {
        Home home;
        QVERIFY(prepare(home));
        QProcessEnvironment bare = environment(home);
        // A GUI start would fail without a display; the answer needs none.
        bare.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        bare.remove(u"DISPLAY"_s);
        QProcess program;
        program.setProcessEnvironment(bare);
        program.start(QStringLiteral(BRASTOVEL_PROGRAM), {u"--version"_s});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Brastovel 1.0.1.2\n"));
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QVERIFY(!QFileInfo::exists(home.lock()));
        QVERIFY(!QFileInfo::exists(home.config()));
    }

    // Answered before anything starts, without a display: the usage, or the
    // option that is not known.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << QByteArray("사용법: brastovel [/noau]\n")
                              << QByteArray();
        QTest::newRow("help after /noau")
            << QStringList{u"/noau"_s, u"-h"_s} << 0 << QByteArray("사용법: brastovel [/noau]\n") << QByteArray();
        QTest::newRow("unknown option") << QStringList{u"--noau"_s} << 2 << QByteArray()
                                        << QByteArray("brastovel: 알 수 없는 옵션입니다: --noau\n"
                                                      "'brastovel --help'로 사용법을 보십시오.\n");
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        Home home;
        QVERIFY(prepare(home));
        QProcessEnvironment bare = environment(home);
        bare.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        bare.remove(u"DISPLAY"_s);
        QProcess program;
        program.setProcessEnvironment(bare);
        program.start(QStringLiteral(BRASTOVEL_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QByteArray stdOut = program.readAllStandardOutput();
        if (out.isEmpty())
            QCOMPARE(stdOut, QByteArray());
        else
            QVERIFY2(stdOut.startsWith(out) && stdOut.contains("종료 상태:\n  0  ") && stdOut.contains("\n  2  "),
                     stdOut.constData());
        QCOMPARE(program.readAllStandardError(), err);
        QVERIFY(!QFileInfo::exists(home.lock()));
        QVERIFY(!QFileInfo::exists(home.config()));
    }

    // What the window does not need stays out of the start: the network and
    // SQL libraries (which bring Kerberos and the proxy library with them),
    // the media and the web engine load with the module that uses them.
    void startLoadsOnlyWhatTheWindowNeeds()
    {
        Home home;
        QVERIFY(prepare(home));
        QProcess program;
        const QString pid = startWithoutCheck(home, program);
        QVERIFY2(!pid.isEmpty(), "the client did not start or did not write its process id");
        QTest::qWait(1000); // what runs once the window is up
        QFile maps(u"/proc/%1/maps"_s.arg(pid));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        program.kill();
        program.waitForFinished(20000);
        QVERIFY(mapped.contains("libQt6Widgets"));
        for (const char *library :
             {"libQt6Network", "libQt6Sql", "libkrb5", "libproxy", "libQt6Multimedia", "libQt6WebEngine",
              "brastovel-history", "brastovel-sound", "brastovel-update", "brastovel-web"})
            QVERIFY2(!mapped.contains(library), library);
    }

    // The end of a session: the settings are saved as at a confirmed exit.
    void terminationSignalSaves_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void terminationSignalSaves()
    {
        QFETCH(int, signalNumber);
        Home home;
        QVERIFY(prepare(home));
        QProcess program;
        const QString pid = startWithoutCheck(home, program);
        QVERIFY2(!pid.isEmpty(), "the client did not start or did not write its process id");
        QVERIFY(QSettings(home.ini(), QSettings::IniFormat).contains(u"HWND"_s));
        // The settings are written a moment before the handlers are set up.
        QTRY_VERIFY_WITH_TIMEOUT(handles(pid, signalNumber), 20000);

        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QSettings ini(home.ini(), QSettings::IniFormat);
        QVERIFY(!ini.contains(u"HWND"_s));
        QVERIFY(!ini.contains(u"PID"_s));
        QCOMPARE(ini.value(u"PATH"_s).toString(), QFileInfo(QStringLiteral(BRASTOVEL_PROGRAM)).absoluteFilePath());
        QCOMPARE(ini.value(u"Option/Width"_s).toString().isEmpty(), false);
        QVERIFY(!QFileInfo::exists(home.lock())); // released with the program
    }

    // Started with SIGINT ignored (nohup, a background job of a script), the
    // client keeps it so; SIGTERM still ends it.
    void interruptIgnoredAtStartStaysIgnored()
    {
        Home home;
        QVERIFY(prepare(home));
        QProcess program;
        program.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
        const QString pid = startWithoutCheck(home, program);
        QVERIFY2(!pid.isEmpty(), "the client did not start or did not write its process id");
        QTRY_VERIFY_WITH_TIMEOUT(handles(pid, SIGTERM), 20000);
        QVERIFY(!handles(pid, SIGINT));

        ::kill(pid_t(program.processId()), SIGINT);
        QVERIFY(!program.waitForFinished(1000));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
