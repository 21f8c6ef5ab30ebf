#include "tools/tarnwick-publish/ZipBuilder.h"
#include "common/Cp949.h"
#include "updater/ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QStringList tree(const QString &dir)
{
    QStringList entries;
    const QDir root(dir);
    const QFileInfoList infos = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                   QDir::Name);
    for (const QFileInfo &info : infos)
        entries << info.fileName() + (info.isDir() ? u"/"_qs : QString());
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
        const QString target = dir.filePath(u"install/target"_qs);
        const QString archive = dir.filePath(u"a.zip"_qs);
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
        QCOMPARE(tree(target), (QStringList{u"back.txt"_qs, u"escape.txt"_qs, u"inner.txt"_qs, u"top.txt"_qs}));
        QCOMPARE(readFile(target + u"/inner.txt"_qs), QByteArray("inner"));
        QCOMPARE(readFile(target + u"/escape.txt"_qs), QByteArray("escape"));
        QCOMPARE(tree(dir.filePath(u"install"_qs)), QStringList{u"target/"_qs});
        QCOMPARE(tree(dir.path()), (QStringList{u"a.zip"_qs, u"install/"_qs}));
    }

    void replacesWhateverTheCase()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"Brastovel"_qs), "old");
        writeFile(dir.filePath(u"other"_qs), "untouched");
        const QString archive = dir.filePath(u"a.zip"_qs);
        QVERIFY(ZipBuilder().add("bin/BRASTOVEL", "new", 0755).add("NEW.txt", "1").add("new.TXT", "2").write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(tree(dir.path()), (QStringList{u"Brastovel"_qs, u"NEW.txt"_qs, u"a.zip"_qs, u"other"_qs}));
        QCOMPARE(readFile(dir.filePath(u"Brastovel"_qs)), QByteArray("new"));
        QCOMPARE(readFile(dir.filePath(u"NEW.txt"_qs)), QByteArray("2"));
        QCOMPARE(readFile(dir.filePath(u"other"_qs)), QByteArray("untouched"));
    }

    // The new file is renamed over the old one: whoever still holds the old
    // file (a hard link, a running program) keeps it whole.
    void replacesByRename()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(u"tarnwick"_qs);
        writeFile(program, "old program");
        QVERIFY(::link(QFile::encodeName(program).constData(), QFile::encodeName(dir.filePath(u"held"_qs)).constData()) == 0);
        const QString archive = dir.filePath(u"a.zip"_qs);
        QVERIFY(ZipBuilder().add("tarnwick", "new program", 0755).write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(readFile(program), QByteArray("new program"));
        QCOMPARE(readFile(dir.filePath(u"held"_qs)), QByteArray("old program"));
        QVERIFY(QFileInfo(program).isExecutable());
    }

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
        const QString archive = dir.filePath(u"a.zip"_qs);
        QVERIFY(ZipBuilder().add("file", "x", mode).write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(QFileInfo(dir.filePath(u"file"_qs)).isExecutable(), executable);
    }

    void koreanNames()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.zip"_qs);
        // One name as a Korean system stores it (code page 949), one as UTF-8.
        QVERIFY(ZipBuilder().add(Cp949::encode(u"벨소리.wav"), "cp949").add(u"안내.txt"_qs.toUtf8(), "utf8").write(archive));
        QVERIFY(ExtractZip(archive, dir.path()));
        QCOMPARE(readFile(dir.filePath(u"벨소리.wav"_qs)), QByteArray("cp949"));
        QCOMPARE(readFile(dir.filePath(u"안내.txt"_qs)), QByteArray("utf8"));
    }

    void unreadableArchiveExtractsNothing()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.zip"_qs);
        writeFile(archive, "not a zip archive at all");
        const QString target = dir.filePath(u"t"_qs);
        QVERIFY(!ExtractZip(archive, target));
        QVERIFY(!ExtractZip(dir.filePath(u"missing.zip"_qs), target));
        QVERIFY(!QFileInfo::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestZipExtractor)
#include "tst_zipextractor.moc"
