/*
 * Tests ExtractZip from start to finish against real files. Each test builds an archive, usually
 * with ZipBuilder, in its own QTemporaryDir, extracts it, then compares the names and contents on
 * disk with what is expected. The tests share no members, so they can run in any order, and each
 * folder is deleted when its test returns. Checks on whole folder listings matter as much as those
 * on contents, because they also reveal stray, misplaced or left-over files.
 */
#include "common/Cp949.h"
#include "tools/tarnwick-publish/ZipBuilder.h"
#include "updater/ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty array when the file can't be opened, so comparing with non-empty text also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns only from this helper: the test is marked as failed, but its
// caller runs on. The file is closed on return, so callers can read or link it at once.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Lists one level only, folders marked with a trailing slash. Hidden and System are included so
// that dot files and broken links show up too. Sorting is case-sensitive, so expected lists put
// capitals before small letters.
QStringList tree(const QString &dir)
{
    QStringList entries;
    const QDir root(dir);
    const QFileInfoList infos =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : infos)
        entries << info.fileName() + (info.isDir() ? u"/"_s : QString());
    return entries;
}

} // namespace

class TestZipExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractsBaseNamesOnly()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"install/target"_s);
        const QString archive = dir.filePath(u"a.zip"_s);
        // Only the last part of a name counts, with a backslash separating like a slash. Entries
        // whose last part is ".." or ".", folders and symbolic links are left out without making
        // the extraction fail.
        QVERIFY(ZipBuilder()
                    .add("top.txt", "top")
                    .addDirectory("deep/")
                    .add("deep/er/inner.txt", "inner")
                    .add("win\\style\\back.txt", "back")
                    .add("../../escape.txt", "escape")
                    .add("../..", "dots")
                    .add("x/.", "dot")
                    .addSymlink("link", "/etc/passwd")
                    .write(archive));
        QVERIFY(ExtractZip(archive, target));
        QCOMPARE(tree(target), (QStringList{u"back.txt"_s, u"escape.txt"_s, u"inner.txt"_s, u"top.txt"_s}));
        QCOMPARE(readFile(target + u"/inner.txt"_s), QByteArray("inner"));
        QCOMPARE(readFile(target + u"/escape.txt"_s), QByteArray("escape"));
        // The target lies two levels down, so "../../escape.txt" taken literally would land beside
        // a.zip. These two listings would show it there or in the folder between.
        QCOMPARE(tree(dir.filePath(u"install"_s)), QStringList{u"target/"_s});
        QCOMPARE(tree(dir.path()), (QStringList{u"a.zip"_s, u"install/"_s}));
    }

    // Qt reads a path that starts with ':' as a resource: such a name must
    // still land in the target, not in the working folder.
    void namesStartingWithAColonStayInTheTarget()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath(u"work"_s);
        QVERIFY(QDir().mkpath(work));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        const QString target = dir.filePath(u"target"_s);
        const QString archive = dir.filePath(u"a.zip"_s);
        QVERIFY(ZipBuilder().add(":top.txt", "top").add("web/:page.html", "page").write(archive));
        const bool extracted = ExtractZip(archive, target);
        // Restored before the result is checked, because a failing QVERIFY returns at once and
        // would leave later tests in a deleted working folder.
        QDir::setCurrent(previous);
        QVERIFY(extracted);
        QCOMPARE(tree(target), (QStringList{u":page.html"_s, u":top.txt"_s}));
        QCOMPARE(readFile(target + u"/:page.html"_s), QByteArray("page"));
        QCOMPARE(tree(work), QStringList());
    }

    void replacesWhateverTheCase()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"Brastovel"_s), "old");
        writeFile(dir.filePath(u"other"_s), "untouched");
        const QString archive = dir.filePath(u"a.zip"_s);
        // Two cases at once: an entry meeting an old file, and two entries meeting each other. The
        // spelling already on disk stays and the last content wins, so NEW.txt ends up holding
        // "2".
        QVERIFY(ZipBuilder().add("bin/BRASTOVEL", "new", 0755).add("NEW.txt", "1").add("new.TXT", "2").write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(tree(dir.path()), (QStringList{u"Brastovel"_s, u"NEW.txt"_s, u"a.zip"_s, u"other"_s}));
        QCOMPARE(readFile(dir.filePath(u"Brastovel"_s)), QByteArray("new"));
        QCOMPARE(readFile(dir.filePath(u"NEW.txt"_s)), QByteArray("2"));
        QCOMPARE(readFile(dir.filePath(u"other"_s)), QByteArray("untouched"));
    }

    // The new file is renamed over the old one: whoever still holds the old
    // file (a hard link, a running program) keeps it whole.
    void replacesByRename()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(u"tarnwick"_s);
        writeFile(program, "old program");
        // Both names now lead to the same file data. Writing into the old file would change "held"
        // as well, while a rename only gives the program's name to a new file.
        QVERIFY(::link(QFile::encodeName(program).constData(), QFile::encodeName(dir.filePath(u"held"_s)).constData())
                == 0);
        const QString archive = dir.filePath(u"a.zip"_s);
        QVERIFY(ZipBuilder().add("tarnwick", "new program", 0755).write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(readFile(program), QByteArray("new program"));
        QCOMPARE(readFile(dir.filePath(u"held"_s)), QByteArray("old program"));
        QVERIFY(QFileInfo(program).isExecutable());
    }

    // Qt Test calls this first, then runs permissions() once per row. Column names and types must
    // match the QFETCH lines there.
    void permissions_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << 0755u << true;
        QTest::newRow("data") << 0644u << false;
    }

    void permissions()
    {
        QFETCH(unsigned, mode);
        QFETCH(bool, executable);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.zip"_s);
        QVERIFY(ZipBuilder().add("file", "x", mode).write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(QFileInfo(dir.filePath(u"file"_s)).isExecutable(), executable);
    }

    // Both encodings sit in one archive, so the decoding has to be chosen for each name, not once
    // per archive.
    void koreanNames()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.zip"_s);
        // One name as a Korean system stores it (code page 949), one as UTF-8.
        QVERIFY(
            ZipBuilder().add(Cp949::encode(u"벨소리.wav"), "cp949").add(u"안내.txt"_s.toUtf8(), "utf8").write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(readFile(dir.filePath(u"벨소리.wav"_s)), QByteArray("cp949"));
        QCOMPARE(readFile(dir.filePath(u"안내.txt"_s)), QByteArray("utf8"));
    }

    // An entry that cannot be written (here: its data fails the checksum)
    // leaves every old file in place and no new or temporary file behind.
    void allEntriesOrNone()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"a.txt"_s), "old a");
        const QByteArray b(1000, 'b');
        // The search below needs the 1000 bytes to appear unchanged in the archive, hence the last
        // argument. The intact a.txt comes first, so its new version must not be put in place
        // before b.txt has been checked.
        QByteArray archive = ZipBuilder().add("a.txt", "new a", 0644, false).add("b.txt", b, 0644, false).build();
        // Changes one byte in the middle of the data, leaving the headers and sizes valid so that
        // only the checksum is wrong.
        archive[archive.indexOf(b) + 500] = 'x';
        const QString path = dir.filePath(u"a.zip"_s);
        writeFile(path, archive);
        QVERIFY(!ExtractZip(path, dir.path()));
        QCOMPARE(readFile(dir.filePath(u"a.txt"_s)), QByteArray("old a"));
        QCOMPARE(tree(dir.path()), (QStringList{u"a.txt"_s, u"a.zip"_s}));
    }

    // The file system's limit is 255 bytes a name: the temporary name beside
    // a file of that length must not exceed it.
    void longestLegalName()
    {
        QTemporaryDir dir;
        // 251 + 4 = 255 bytes, all ASCII, so a temporary name made by adding even one character
        // would be too long.
        const QByteArray name = QByteArray(251, 'n') + ".txt";
        const QString archive = dir.filePath(u"a.zip"_s);
        QVERIFY(ZipBuilder().add(name, "long").write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(readFile(dir.filePath(QString::fromLatin1(name))), QByteArray("long"));
    }

    // A file that isn't a zip and a missing file must both give false, before the target folder is
    // even created.
    void unreadableArchiveExtractsNothing()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.zip"_s);
        writeFile(archive, "not a zip archive at all");
        const QString target = dir.filePath(u"t"_s);
        QVERIFY(!ExtractZip(archive, target));
        QVERIFY(!ExtractZip(dir.filePath(u"missing.zip"_s), target));
        QVERIFY(!QFileInfo::exists(target));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestZipExtractor)
#include "tst_zipextractor.moc"
