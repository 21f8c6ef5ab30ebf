#pragma once

#include <QString>
#include <QUrl>
#include <stdexcept>

// Where the update host keeps the manifest and the archives.
QUrl ManifestUrl(const QString &updateHost);
QString ArchiveUrl(const QString &updateHost, const QString &archiveName);

// A manifest is a few lines; anything longer is not one.
constexpr qint64 maxManifestBytes = 1024 * 1024;

// Raised when the manifest cannot be fetched; its text names the cause.
class UpdateFetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
