#pragma once

#include "common/update/HttpDownloader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>

// Where the update host keeps the manifest and the archives.
QUrl ManifestUrl(const QString &updateHost);
QString ArchiveUrl(const QString &updateHost, const QString &archiveName);

// A manifest is a few lines; anything longer is not one.
constexpr qint64 maxManifestBytes = 1024 * 1024;

// The bounds of a manifest fetch, waiting at most stallLimit without progress
// and deadline in all (0: without limit).
HttpDownloader::Limits ManifestLimits(std::chrono::milliseconds stallLimit = {},
                                      std::chrono::milliseconds deadline = {});

// Raised when the manifest cannot be fetched; its text names the cause.
class UpdateFetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Fetches the manifest with the updater's HTTP settings (waiting in a local
// event loop) and returns its lines, unverified: enough to compare field 1 of
// the first line with the installed version. Throws UpdateFetchError when the
// host is unreachable, answers with an error status, sends more than a
// manifest can hold, nothing for stallLimit or not all of it within deadline.
QList<QByteArray> FetchManifestLines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                                     std::chrono::milliseconds deadline);
