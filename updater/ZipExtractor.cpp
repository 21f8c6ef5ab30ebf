#include "updater/ZipExtractor.h"

#include "common/Cp949.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Names are UTF-8 when they decode as such; otherwise they come from a
// Korean system and are code page 949.
QString entryName(zip_t *archive, zip_uint64_t index)
{
    const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return {};
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(bytes);
    return utf8.hasError() ? Cp949::decodeLenient(bytes) : name;
}

QString baseName(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(slash + 1);
}

// Unix mode bits stored with the entry, or 0 when the archive has none.
mode_t unixMode(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    return static_cast<mode_t>(attributes >> 16);
}

// Names of the target folder's files by their lower-case form, so an entry
// replaces an existing file whatever the case of either name.
class TargetNames
{
public:
    explicit TargetNames(const QDir &dir)
    {
        const QStringList existing = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &file : existing)
            m_names.insert(file.toLower(), file);
    }

    QString resolve(const QString &name)
    {
        const auto found = m_names.constFind(name.toLower());
        if (found != m_names.constEnd())
            return *found;
        m_names.insert(name.toLower(), name);
        return name;
    }

private:
    QHash<QString, QString> m_names;
};

QFileDevice::Permissions permissionsFor(mode_t mode, const QString &path)
{
    if ((mode & 0777) == 0) {
        const QFileDevice::Permissions existing = QFile::permissions(path);
        return existing ? existing
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                              | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    }
    QFileDevice::Permissions p;
    const auto add = [&](mode_t bit, QFileDevice::Permissions flags) {
        if (mode & bit)
            p |= flags;
    };
    add(S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    add(S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser);
    add(S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser);
    add(S_IRGRP, QFileDevice::ReadGroup);
    add(S_IWGRP, QFileDevice::WriteGroup);
    add(S_IXGRP, QFileDevice::ExeGroup);
    add(S_IROTH, QFileDevice::ReadOther);
    add(S_IWOTH, QFileDevice::WriteOther);
    add(S_IXOTH, QFileDevice::ExeOther);
    return p;
}

// Writes an entry into a new temporary file beside its target; returns the
// temporary file's path, or nothing when it cannot be written.
std::optional<QString> writeBeside(zip_t *archive, zip_uint64_t index, const QString &path, mode_t mode,
                                   QByteArray &buffer)
{
    ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return std::nullopt;
    // A short name of its own: a legal long entry name plus a suffix could
    // pass the file system's limit.
    QTemporaryFile out(QFileInfo(path).dir().filePath(u".tarnwick-XXXXXX"_s));
    if (!out.open() || !out.setPermissions(permissionsFor(mode, path)))
        return std::nullopt;
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n))
            return std::nullopt;
        if (n == 0)
            break;
    }
    if (!out.flush())
        return std::nullopt;
    out.setAutoRemove(false);
    return out.fileName();
}

// Flushes everything written to the target folder's file system at once,
// which costs far less than a flush per file.
void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

// The longest file name the folder's file system takes.
qsizetype nameLimit(const QString &dir)
{
    const long limit = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

// A second name for an existing file, so the file can come back if a later
// rename fails; a copy where the file system has no hard links.
std::optional<QString> keepAside(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString backup = QFileInfo(path).dir().filePath(
            u".tarnwick-old-%1"_s.arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0')));
        if (::link(from.constData(), QFile::encodeName(backup).constData()) == 0)
            return backup;
        if (errno == EEXIST)
            continue;
        if (QFile::copy(path, backup))
            return backup;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool ExtractZip(const QString &archivePath, const QString &targetDir)
{
    int error = 0;
    ZipArchive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return false;
    QDir dir(targetDir);
    if (!dir.mkpath(u"."_s))
        return false;

    // Every file is first written in full beside its target; only once all
    // of them are on disk, and every target name is known to be usable, are
    // they renamed over the old files, so a crash never leaves a
    // half-written program, and an entry that cannot be written leaves every
    // old file in place. Should a rename fail all the same, the files
    // renamed before it are put back.
    TargetNames targetNames(dir);
    const qsizetype maxName = nameLimit(dir.path());
    QList<QPair<QString, QString>> written; // temporary path, final path
    QHash<QString, QString> backups;        // final path, its old file kept aside
    const auto discard = [&written, &backups] {
        for (const auto &entry : std::as_const(written))
            QFile::remove(entry.first);
        for (const QString &backup : std::as_const(backups))
            QFile::remove(backup);
    };
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const QString name = baseName(entryName(archive.get(), index));
        const mode_t mode = unixMode(archive.get(), index);
        if (name.isEmpty() || name == u"." || name == u".." || S_ISLNK(mode))
            continue;
        // Not QDir::filePath: it returns a name that starts with ':' (a Qt
        // resource path) as it is, so the file would land in the working folder.
        const QString path = dir.absolutePath() + u'/' + targetNames.resolve(name);
        // Names the rename would refuse: too long, or taken by a folder.
        if (QFile::encodeName(name).size() > maxName || QFileInfo(path).isDir()) {
            discard();
            return false;
        }
        const auto temporary = writeBeside(archive.get(), index, path, mode, buffer);
        if (!temporary) {
            discard();
            return false;
        }
        written.append({*temporary, path});
    }

    for (const auto &entry : std::as_const(written)) {
        const QString &path = entry.second;
        if (backups.contains(path) || !QFileInfo::exists(path))
            continue;
        const auto backup = keepAside(path);
        if (!backup) {
            discard();
            return false;
        }
        backups.insert(path, *backup);
    }

    syncFolder(dir.path());
    QSet<QString> replaced;
    for (const auto &[temporary, path] : std::as_const(written)) {
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0) {
            replaced.insert(path);
            continue;
        }
        for (const QString &done : std::as_const(replaced)) {
            if (backups.contains(done))
                ::rename(QFile::encodeName(backups.take(done)).constData(), QFile::encodeName(done).constData());
            else
                QFile::remove(done);
        }
        discard();
        syncFolder(dir.path());
        return false;
    }
    for (const QString &backup : std::as_const(backups))
        QFile::remove(backup);
    syncFolder(dir.path());
    return true;
}
