#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

// Starts the built client programs, each in the same private runtime folder.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir home;

    void start(QProcess &process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BRASTOVEL_PROGRAM), {});
    }

    QString lockFile() const { return home.filePath(u"runtime/Brastovel Running"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkdir(u"runtime"_s));
        QVERIFY(
            QFile::setPermissions(home.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A second start hands over to the first (which shows its window) and
    // ends; a first that does not answer is reported, not waited for forever.
    void secondInstanceHandsOverToTheFirst()
    {
        QProcess first;
        start(first);
        QVERIFY(first.waitForStarted());
        // A loaded machine can take seconds to load the client.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile()), 30000);

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(second.readAllStandardError(), QByteArray());

        ::kill(pid_t(first.processId()), SIGSTOP);
        QProcess unanswered;
        start(unanswered);
        const bool ended = unanswered.waitForFinished(30000);
        ::kill(pid_t(first.processId()), SIGCONT);
        QVERIFY(ended);
        QCOMPARE(unanswered.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(unanswered.readAllStandardError()),
                 u"brastovel: 이미 실행 중인 Brastovel이 응답하지 않습니다. 실행 중인 Brastovel을 끝낸 뒤 다시 "
                 u"시작하십시오.\n"_s);

        QVERIFY(first.state() == QProcess::Running);
        // A lock left behind by a dead client is taken over by the next one.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo::exists(lockFile()));

        QProcess third;
        start(third);
        QVERIFY(third.waitForStarted());
        QVERIFY(!third.waitForFinished(1500));
        third.kill();
        third.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
