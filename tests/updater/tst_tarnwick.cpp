#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The tarnwick program itself, copied into a throwaway installation whose
// "brastovel" only records how it was started.
class TestTarnwick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("lock"); // "free", "held" or "stale"
        QTest::addColumn<bool>("restarts");
        QTest::newRow("no argument") << QStringList() << u"free"_qs << false;
        QTest::newRow("empty argument") << QStringList{QString()} << u"free"_qs << false;
        QTest::newRow("another updater runs") << QStringList{u"1.0.1.2"_qs} << u"held"_qs << false;
        QTest::newRow("lock of a dead updater") << QStringList{u"1.0.1.2"_qs} << u"stale"_qs << true;
        QTest::newRow("version given") << QStringList{u"1.0.1.2"_qs} << u"free"_qs << true;
    }

    void startUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, lock);
        QFETCH(bool, restarts);

        QTemporaryDir install;
        QTemporaryDir runtime;
        const QString program = install.filePath(u"tarnwick"_qs);
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_PATH), program));
        QFile client(install.filePath(u"brastovel"_qs));
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
        client.close();
        QVERIFY(client.setPermissions(client.permissions() | QFileDevice::ExeOwner));

        // An update host that refuses connections: the run fails and restarts.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        QFile ini(install.filePath(u"installation.ini"_qs));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("UpdateHost=http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "\n");
        ini.close();
        closed.close();

        const QString lockPath = runtime.filePath(u"BrastovelTarnwick Running"_qs);
        QLockFile held(lockPath);
        if (lock == u"held") {
            QVERIFY(held.tryLock(0));
        } else if (lock == u"stale") {
            QFile stale(lockPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("2147483646\ntarnwick\n" + QHostInfo::localHostName().toUtf8() + "\n");
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QString started = install.filePath(u"started"_qs);
        if (restarts) {
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(started).size() > 0; }, 10000));
            QFile file(started);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("/noau\n"));
        } else {
            QTest::qWait(200);
            QVERIFY(!QFile::exists(started));
        }
    }
};

QTEST_GUILESS_MAIN(TestTarnwick)
#include "tst_tarnwick.moc"
