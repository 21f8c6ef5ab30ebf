#pragma once

#include "common/update/HttpDownloader.h"
#include "common/update/UpdateHost.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>

// The bounds of a manifest fetch, waiting at most stallLimit without progress
// and deadline in all (0: without limit).
HttpDownloader::Limits ManifestLimits(std::chrono::milliseconds stallLimit = {},
                                      std::chrono::milliseconds deadline = {});

// Fetches the manifest with the updater's HTTP settings (waiting in a local
// event loop) and returns its lines, unverified: enough to compare field 1 of
// the first line with the installed version. Throws UpdateFetchError when the
// host is unreachable, answers with an error status, sends more than a
// manifest can hold, nothing for stallLimit or not all of it within deadline.
QList<QByteArray> FetchManifestLines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                                     std::chrono::milliseconds deadline);
