#pragma once

#include "common/update/FileLine.h"
#include "common/update/HttpDownloader.h"
#include "common/update/Sha256.h"

#include <QString>
#include <QTemporaryFile>

// An archive on its way into the download folder: written to a temporary
// file with a short name beside its place and hashed as it arrives, and put
// in place under its own name only once it is whole and the one the
// manifest names. An interrupted or rejected download leaves nothing behind.
class ArchiveFile
{
public:
    // Downloads the archive of line from url to path, streaming, bounded by
    // the size the line gives and the time limits; true when the archive is
    // in place.
    static bool download(HttpDownloader &http, const QUrl &url, const FileLine &line, const QString &path,
                         std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline);

    explicit ArchiveFile(const QString &path);

    // False when the download folder cannot take a file.
    bool open();
    bool write(const char *data, qint64 size);
    // Puts the archive in place when its digest is the line's; false, and
    // nothing in place, otherwise.
    bool commit(const FileLine &line);

private:
    QString m_path;
    QTemporaryFile m_file;
    Sha256 m_hash;
};
