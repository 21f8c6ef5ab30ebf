/*
 * Checks that RunProgram starts a program from a command line without a shell, returns while it
 * still runs, and gives 0 on success or an errno value when the start fails. SplitCommandLine,
 * which makes the words, is tested by itself first. The other tests start real programs and look
 * at their effects: the process list in /proc, a file that was created, or the folder that a
 * script reports. As the call does not wait for the program's end, effects on files are polled
 * for.
 */
#include "common/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Children of this process whose program name is comm, read from /proc.
int runningChildren(const QByteArray &comm)
{
    int count = 0;
    const QByteArray self = QByteArray::number(getpid());
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // Entries without a readable stat file are skipped, among them processes that ended after
        // the folder was listed.
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ..."
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // State Z is a child that has ended but has not been waited for, so it does not count as
        // running.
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
        QTest::newRow("plain") << u"brastovel /noau"_s << QStringList{u"brastovel"_s, u"/noau"_s};
        QTest::newRow("extra blanks") << u"  a   b  "_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("quoted path") << u"\"/opt/my apps/tarnwick\" 1.0.1.2"_s
                                     << QStringList{u"/opt/my apps/tarnwick"_s, u"1.0.1.2"_s};
        // A pair of quotes makes a word even with nothing inside, so later arguments keep their
        // positions.
        QTest::newRow("empty quotes") << u"a \"\" b"_s << QStringList{u"a"_s, QString(), u"b"_s};
        // Only the blank separates words here; "$HOME;rm|x" reaches the program as one argument,
        // unexpanded.
        QTest::newRow("shell characters are plain") << u"echo $HOME;rm|x"_s << QStringList{u"echo"_s, u"$HOME;rm|x"_s};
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
        // Starting from zero makes sure that the one counted below comes from this call.
        QCOMPARE(runningChildren("sleep"), 0);
        QCOMPARE(RunProgram(u"sleep 5"_s, 1), 0u);
        // Still running after the call returned: the call did not wait for its end.
        QCOMPARE(runningChildren("sleep"), 1);
    }

    void passesArgumentsAsWords()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The blank and the semicolon show that the quoted name arrives as one word and that no
        // shell cuts it.
        const QString target = dir.filePath(u"a b;c"_s);
        QCOMPARE(RunProgram(u"touch \"%1\""_s.arg(target)), 0u);
        QTRY_VERIFY(QFile::exists(target));
    }

    // A program named by its path runs in its own folder, not in the
    // caller's: a library planted in the user's working directory is never
    // near it. A relative path is still taken from the caller's directory.
    void startsInTheProgramsFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"user/inst"_s));
        QFile script(dir.filePath(u"user/inst/where"_s));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes to the absolute path it is given, because its own folder is what is
        // being tested.
        script.write("#!/bin/sh\npwd > \"$1\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.filePath(u"user"_s)));
        const QString report = dir.filePath(u"cwd"_s);
        const std::uint32_t started = RunProgram(u"inst/where \"%1\""_s.arg(report));
        // The working directory belongs to the whole process. It is put back before the result is
        // compared, because a failing QCOMPARE would leave the test and pass the changed directory
        // on to the next one.
        QDir::setCurrent(saved);
        QCOMPARE(started, 0u);
        // Waits for content, not just for the file: the shell creates it for the redirection
        // before pwd writes anything.
        QTRY_VERIFY(QFileInfo(report).size() > 0);
        QFile written(report);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The temporary folder may be reached through a symbolic link, so the expected path is
        // resolved first.
        QCOMPARE(QString::fromLocal8Bit(written.readAll().trimmed()),
                 QFileInfo(dir.filePath(u"user/inst"_s)).canonicalFilePath());
    }

    void reportsStartFailure_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<uint>("error");
        QTest::newRow("missing program") << u"/nonexistent/brastovel-missing /noau"_s << uint(ENOENT);
        // The %1 is filled in by the test, since the temporary folder does not exist yet when the
        // rows are made.
        QTest::newRow("not executable") << u"%1/not-a-program"_s << uint(EACCES);
        // Blanks alone give no words, so there is no program to start.
        QTest::newRow("empty command line") << u"   "_s << uint(EINVAL);
    }

    void reportsStartFailure()
    {
        QFETCH(QString, commandLine);
        QFETCH(uint, error);
        QTemporaryDir dir;
        QFile plain(dir.filePath(u"not-a-program"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("#!/bin/sh\n");
        plain.close();
        // The execute permission is left out on purpose; the first line alone would make it a
        // valid script.
        QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        // Only the row with a "%" goes through arg, which warns when there is no place to fill.
        QCOMPARE(RunProgram(commandLine.contains(u'%') ? commandLine.arg(dir.path()) : commandLine, 1), error);
    }
};

QTEST_GUILESS_MAIN(TestRunProgram)
#include "tst_runprogram.moc"
