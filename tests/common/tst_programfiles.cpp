/*
 * Checks where a program looks for its modules and for installation.ini: its own folder comes
 * first, then the system place. Each test builds a small folder tree of empty files under a
 * temporary prefix, since only the presence of a file matters here, not its content.
 */
#include "common/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Creates an empty file, with any missing folders above it, and empties one that exists. The
// result of mkpath is not looked at, because open fails when the folder is missing.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// A system installation under a prefix: programs in prefix/bin, modules in
// prefix/<library folder>/brastovel, as the install rules put them.
class TestProgramFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modulePath_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("inLibraryFolder");
        QTest::addColumn<bool>("expectBeside");
        QTest::newRow("build tree or installation folder") << true << false << true;
        QTest::newRow("system installation") << false << true << false;
        QTest::newRow("beside wins") << true << true << true;
        // With no module in either place a path still comes back, so a returned path does not
        // prove that the file exists.
        QTest::newRow("nowhere: the system place is named") << false << false << false;
    }

    void modulePath()
    {
        QFETCH(bool, beside);
        QFETCH(bool, inLibraryFolder);
        QFETCH(bool, expectBeside);
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(u"bin"_s);
        // The macro has to be defined by the build as a string literal, relative to the prefix.
        const QString libraryFolder = prefix.filePath(QStringLiteral(MODULE_FOLDER_IN_PREFIX));
        QVERIFY(QDir().mkpath(bin));
        if (beside)
            QVERIFY(touch(bin + u"/brastovel-web.so"_s));
        if (inLibraryFolder)
            QVERIFY(touch(libraryFolder + u"/brastovel-web.so"_s));

        const QString found = ProgramFiles::modulePath(bin, u"brastovel-web"_s);
        // The files on disk end in .so, but the path returned leaves the suffix off.
        QCOMPARE(found, (expectBeside ? bin : libraryFolder) + u"/brastovel-web"_s);
    }

    void installationIniBesideWinsOverSystem()
    {
        QTemporaryDir dir;
        const QString system = dir.filePath(u"etc/brastovel/installation.ini"_s);
        QVERIFY(touch(system));
        const QString program = dir.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(program));

        // The same call is made before and after the program's own file appears, so an answer
        // remembered from the first call would fail the second comparison.
        QCOMPARE(ProgramFiles::installationIni(program, system), system);
        QVERIFY(touch(program + u"/installation.ini"_s));
        QCOMPARE(ProgramFiles::installationIni(program, system), program + u"/installation.ini"_s);
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
