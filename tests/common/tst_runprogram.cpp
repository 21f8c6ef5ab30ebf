#include "common/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <unistd.h>

namespace {

// Children of this process whose program name is comm, read from /proc.
int runningChildren(const QByteArray &comm)
{
    int count = 0;
    const QByteArray self = QByteArray::number(getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ..."
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (name == comm && rest.size() > 1 && rest[0] != "Z" && rest[1] == self)
            ++count;
    }
    return count;
}

} // namespace

class TestRunProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsWithoutShell_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << QStringLiteral("brastovel /noau") << QStringList{u"brastovel"_qs, u"/noau"_qs};
        QTest::newRow("extra blanks") << QStringLiteral("  a   b  ") << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("quoted path")
            << QStringLiteral("\"/opt/my apps/tarnwick\" 1.0.1.2")
            << QStringList{u"/opt/my apps/tarnwick"_qs, u"1.0.1.2"_qs};
        QTest::newRow("empty quotes") << QStringLiteral("a \"\" b") << QStringList{u"a"_qs, QString(), u"b"_qs};
        QTest::newRow("shell characters are plain")
            << QStringLiteral("echo $HOME;rm|x") << QStringList{u"echo"_qs, u"$HOME;rm|x"_qs};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void splitsWithoutShell()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, words);
        QCOMPARE(SplitCommandLine(commandLine), words);
    }

    void returnsWhileProgramRuns()
    {
        QCOMPARE(runningChildren("sleep"), 0);
        QCOMPARE(RunProgram(QStringLiteral("sleep 5"), 1), 0u);
        // Still running after the call returned: the call did not wait for its end.
        QCOMPARE(runningChildren("sleep"), 1);
    }

    void passesArgumentsAsWords()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("a b;c"));
        QCOMPARE(RunProgram(QStringLiteral("touch \"%1\"").arg(target)), 0u);
        QTRY_VERIFY(QFile::exists(target));
    }

    void reportsStartFailure_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<uint>("error");
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/brastovel-missing /noau") << uint(ENOENT);
        QTest::newRow("not executable") << QStringLiteral("%1/not-a-program") << uint(EACCES);
        QTest::newRow("empty command line") << QStringLiteral("   ") << uint(EINVAL);
    }

    void reportsStartFailure()
    {
        QFETCH(QString, commandLine);
        QFETCH(uint, error);
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("not-a-program")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("#!/bin/sh\n");
        plain.close();
        QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(RunProgram(commandLine.contains(u'%') ? commandLine.arg(dir.path()) : commandLine, 1), error);
    }
};

QTEST_GUILESS_MAIN(TestRunProgram)
#include "tst_runprogram.moc"
