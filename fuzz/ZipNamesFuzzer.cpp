// Archive entry names through the extractor. Any names, folders and symbolic
// links: nothing is written outside the target folder, ever; what lands in
// it is plain files named by an entry's last name part, and no temporary
// file stays behind.
#include "fuzz/FuzzCheck.h"
#include "updater/ZipExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// A sandbox in memory: root/archive.zip (when written), root/outer/sentinel, root/outer/target/.
struct Sandbox
{
    QString root;
    QString outer;
    QString target;
    QString archive;

    Sandbox()
    {
        root = u"/dev/shm/brastovel-fuzz-zip-%1"_s.arg(::getpid());
        if (!QFileInfo(u"/dev/shm"_s).isDir())
            root = QDir::tempPath() + u"/brastovel-fuzz-zip-%1"_s.arg(::getpid());
        outer = root + u"/outer"_s;
        target = outer + u"/target"_s;
        archive = root + u"/archive.zip"_s;
        QDir().mkpath(target);
        QFile sentinel(outer + u"/sentinel"_s);
        check(sentinel.open(QIODevice::WriteOnly) && sentinel.write("kept") == 4);
        // A write relative to the working folder shows up in the sandbox too.
        check(QDir::setCurrent(root));
    }
};

const Sandbox &sandbox()
{
    static const Sandbox box;
    return box;
}

bool writeArchive(const QString &path, const QList<QByteArray> &names, std::uint8_t links)
{
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        if (name.isEmpty())
            continue;
        const bool link = (links >> (i % 8)) & 1;
        static const char linkTarget[] = "../../escaped";
        static const char content[] = "content";
        zip_source_t *source = link ? zip_source_buffer(archive, linkTarget, sizeof linkTarget - 1, 0)
                                    : zip_source_buffer(archive, content, sizeof content - 1, 0);
        const zip_int64_t index =
            name.endsWith('/') ? zip_dir_add(archive, name.constData(), ZIP_FL_ENC_RAW)
                               : zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (index < 0 || name.endsWith('/')) {
            zip_source_free(source);
            if (index < 0)
                continue;
        }
        if (link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    return zip_close(archive) == 0 || (zip_discard(archive), false);
}

void checkNothingOutside(const Sandbox &box)
{
    QStringList found;
    QDirIterator it(box.root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // An archive without entries is not written at all.
        if (path == box.archive)
            continue;
        if (path.startsWith(box.target + u'/')) {
            const QFileInfo info(path);
            check(info.isFile() && !info.isSymLink());
            check(!info.fileName().startsWith(u".tarnwick-"_s));
            continue;
        }
        found.append(path);
    }
    found.sort();
    check(found == QStringList({box.outer, box.outer + u"/sentinel"_s, box.target}));
    QFile sentinel(box.outer + u"/sentinel"_s);
    check(sentinel.open(QIODevice::ReadOnly) && sentinel.readAll() == "kept");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const Sandbox &box = sandbox();
    // The first byte marks which entries are symbolic links; names follow, one a line.
    QList<QByteArray> names = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\n');
    if (names.size() > 16)
        names.resize(16);
    for (QByteArray &name : names)
        name.replace('\0', "");
    if (!writeArchive(box.archive, names, data[0]))
        return 0;
    ExtractZip(box.archive, box.target);
    checkNothingOutside(box);
    QDir(box.target).removeRecursively();
    QDir().mkpath(box.target);
    return 0;
}
