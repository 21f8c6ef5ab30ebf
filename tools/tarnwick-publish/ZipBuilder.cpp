/*
 * Collects entries in memory and hands them to libzip only when an archive is written. The add
 * methods return the builder so that calls can be chained, and writing leaves the entries as they
 * are, so one builder can write several times. Getting the bytes goes through a file in a
 * temporary folder.
 */
#include "tools/tarnwick-publish/ZipBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <zip.h>

using namespace Qt::StringLiterals;

ZipBuilder &ZipBuilder::add(const QByteArray &name, const QByteArray &data, unsigned mode, bool compress)
{
    m_entries.append({name, data, S_IFREG | mode, compress, false});
    return *this;
}

ZipBuilder &ZipBuilder::addDirectory(const QByteArray &name)
{
    m_entries.append({name, {}, S_IFDIR | 0755, false, true});
    return *this;
}

ZipBuilder &ZipBuilder::addSymlink(const QByteArray &name, const QByteArray &target)
{
    // A link's target is stored as the entry's content, uncompressed.
    m_entries.append({name, target, S_IFLNK | 0777, false, false});
    return *this;
}

bool ZipBuilder::write(const QString &path) const
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const Entry &entry : m_entries) {
        zip_int64_t index = -1;
        if (entry.directory) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // The last 0 leaves the bytes owned by the entry: libzip reads them as late as
            // zip_close, so they must stay alive and unchanged until then.
            zip_source_t *source =
                zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
            index = source ? zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW) : -1;
            // zip_file_add takes over the source only when it succeeds.
            if (index < 0 && source)
                zip_source_free(source);
            if (index >= 0)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                         entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
        }
        // The Unix mode belongs in the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000.
        if (index < 0
            || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                entry.attributes << 16)
                   != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

QByteArray ZipBuilder::build() const
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.zip"_s);
    QFile file(path);
    if (!write(path) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
