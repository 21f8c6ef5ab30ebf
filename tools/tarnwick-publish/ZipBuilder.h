#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds ZIP archives with libzip: demo updates, tests and benchmarks.
class ZipBuilder
{
public:
    ZipBuilder &add(const QByteArray &name, const QByteArray &data, unsigned mode = 0644, bool compress = true);
    ZipBuilder &addDirectory(const QByteArray &name);
    ZipBuilder &addSymlink(const QByteArray &name, const QByteArray &target);

    // Writes the archive to path; false on failure.
    bool write(const QString &path) const;
    // The archive's bytes.
    QByteArray build() const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        unsigned attributes; // Unix st_mode
        bool compress;
        bool directory;
    };
    QList<Entry> m_entries;
};
