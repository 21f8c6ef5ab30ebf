#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The tarnwick program itself, copied into a throwaway installation whose
// "brastovel" only records how it was started.
class TestTarnwick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three rows differ in the lock file found at start. A lock held by a live process must
    // stop the run, while one left by a dead process must not.
    void startUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("lock"); // "free", "held" or "stale"
        QTest::addColumn<bool>("restarts");
        QTest::newRow("another updater runs") << QStringList{u"1.0.1.2"_s} << u"held"_s << false;
        QTest::newRow("lock of a dead updater") << QStringList{u"1.0.1.2"_s} << u"stale"_s << true;
        QTest::newRow("version given") << QStringList{u"1.0.1.2"_s} << u"free"_s << true;
    }

    // Prepares the folder, the client script, the settings and the lock first, then runs the
    // updater to its end and looks for the file the script writes. The exit code is 0 in every
    // row, so that file is what tells a run from a refusal.
    void startUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, lock);
        QFETCH(bool, restarts);

        QTemporaryDir install;
        QTemporaryDir runtime;
        const QString program = install.filePath(u"tarnwick"_s);
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_PATH), program));
        QFile client(install.filePath(u"brastovel"_s));
        QVERIFY(client.open(QIODevice::WriteOnly));
        // The script writes its arguments to "started" in its own folder, found through $0, so the
        // result does not depend on the working directory the updater gives it.
        client.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
        client.close();
        // A file newly created by QFile has no execute permission, and without it the restart
        // could not start the script.
        QVERIFY(client.setPermissions(client.permissions() | QFileDevice::ExeOwner));

        // An update host that refuses connections: the run fails and restarts.
        QTcpServer closed;
        // Listening lets the system pick a free port. The number has to be read before close(),
        // after which serverPort() returns 0 and connections to the port are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        QFile ini(install.filePath(u"installation.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("UpdateHost=http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "\n");
        ini.close();
        closed.close();

        const QString lockPath = runtime.filePath(u"BrastovelTarnwick Running"_s);
        // Declared at function level so that a lock taken below stays held until the updater has
        // exited.
        QLockFile held(lockPath);
        if (lock == u"held") {
            QVERIFY(held.tryLock(0));
        } else if (lock == u"stale") {
            QFile stale(lockPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            // This is QLockFile's own layout: process id, program name, host name. The id is far
            // above the largest Linux hands out (4194304), so no process has it, and the host name
            // must be this machine's because QLockFile checks the id for local locks only.
            stale.write("2147483646\ntarnwick\n" + QHostInfo::localHostName().toUtf8() + "\n");
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QString started = install.filePath(u"started"_s);
        if (restarts) {
            // The client is a process of its own and may still be starting when the updater has
            // exited. The size is tested because the shell creates the file before echo fills it.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(started).size() > 0; }, 10000));
            QFile file(started);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("/noau\n"));
        } else {
            // Gives a client started by mistake time to write its file before its absence is
            // checked.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(started));
        }
    }

    // Without the installed version, or with an option it does not know, the
    // updater runs nothing and says why; --help prints the usage.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err"); // the start of standard error
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << QByteArray("사용법: tarnwick 버전\n") << QByteArray();
        QTest::newRow("no argument") << QStringList() << 2 << QByteArray()
                                     << QByteArray(
                                            "tarnwick: 설치된 버전을 주지 않았습니다.\n\n사용법: tarnwick 버전\n");
        // An empty argument counts as a missing version and gets the same message as no argument.
        QTest::newRow("empty argument") << QStringList{QString()} << 2 << QByteArray()
                                        << QByteArray("tarnwick: 설치된 버전을 주지 않았습니다.\n");
        QTest::newRow("unknown option") << QStringList{u"--force"_s, u"1.0.1.2"_s} << 2 << QByteArray()
                                        << QByteArray("tarnwick: 알 수 없는 옵션입니다: --force\n");
    }

    // Compares the beginnings of both output streams, so a row can give just the first line of a
    // longer message. A stream for which the row expects nothing must be empty.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir install;
        QTemporaryDir runtime;
        const QString program = install.filePath(u"tarnwick"_s);
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_PATH), program));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        // Nothing may need a display.
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        // With xcb chosen and no display, creating a GUI application would abort the process. The
        // NormalExit check below therefore also shows that the command line is dealt with before
        // any such object exists.
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QByteArray stdOut = process.readAllStandardOutput();
        const QByteArray stdErr = process.readAllStandardError();
        // Empty where nothing is expected, else beginning as expected.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), stdOut.constData());
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), stdErr.constData());
        // Wherever the usage is printed, it names the exit statuses.
        const QByteArray usage = stdOut + stdErr;
        if (usage.contains("사용법: tarnwick"))
            QVERIFY(usage.contains("종료 상태:\n  0  ") && usage.contains("\n  2  "));
        // No run: no lock taken, nothing written beside the program.
        QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The copied program is the one entry expected, so a log, a state file or a download
        // folder would fail the test.
        QCOMPARE(QDir(install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"tarnwick"_s});
    }

    // Answered without a display, a lock or a run: nothing but the version.
    void printsItsVersion()
    {
        QTemporaryDir install;
        const QString program = install.filePath(u"tarnwick"_s);
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_PATH), program));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        // A platform inherited from the test's own environment, such as offscreen, would hide an
        // attempt to open a display.
        env.remove(u"QT_QPA_PLATFORM"_s);
        process.setProcessEnvironment(env);
        process.start(program, {u"--version"_s});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("tarnwick 1.0.1.2\n"));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(QDir(install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"tarnwick"_s});
    }
};

// The updater runs in its own process, so the test needs an event loop but no GUI.
QTEST_GUILESS_MAIN(TestTarnwick)
#include "tst_tarnwick.moc"
