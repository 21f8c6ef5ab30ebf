#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <stdexcept>

// Where the update host keeps the manifest and the archives.
QUrl ManifestUrl(const QString &updateHost);
QString ArchiveUrl(const QString &updateHost, const QString &archiveName);

// Raised when the manifest cannot be fetched; its text names the cause.
class UpdateFetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Fetches the manifest with the updater's HTTP settings (waiting in a local
// event loop) and returns its lines, unverified: enough to compare field 1 of
// the first line with the installed version. Throws UpdateFetchError when the
// host is unreachable or answers with an error status.
QList<QByteArray> FetchManifestLines(const QString &updateHost);
