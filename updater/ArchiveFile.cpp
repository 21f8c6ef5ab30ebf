#include "updater/ArchiveFile.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

bool ArchiveFile::download(HttpDownloader &http, const QUrl &url, const FileLine &line, const QString &path,
                           std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline)
{
    ArchiveFile file(path);
    if (!file.open())
        return false;
    const HttpDownloader::Limits limits{line.archiveSize, true, stallLimit, deadline};
    const auto result =
        http.get(url, limits, [&file](const char *data, qint64 size) { return file.write(data, size); });
    return result.ok && file.commit(line);
}

ArchiveFile::ArchiveFile(const QString &path)
    : m_path(path)
    // A short name of its own, so that a legal long archive name never makes
    // the temporary one too long.
    , m_file(QFileInfo(path).dir().filePath(u".download-XXXXXX"_s))
{
}

bool ArchiveFile::open()
{
    return m_file.open();
}

bool ArchiveFile::write(const char *data, qint64 size)
{
    m_hash.addData(QByteArrayView(data, size));
    return m_file.write(data, size) == size;
}

bool ArchiveFile::commit(const FileLine &line)
{
    if (!line.digestMatches(m_hash.result()) || !m_file.flush())
        return false;
    // Replaces a file of the same name in one step.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0)
        return false;
    m_file.setAutoRemove(false);
    return true;
}
