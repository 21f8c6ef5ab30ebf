#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>

// The client's way to the update manifest. The fetch and its network library
// live in a module (brastovel-update.so) loaded only when a check runs, so
// they stay out of every start that checks nothing.
namespace ManifestFetch {

// Where the module is looked for: beside the program unless a test moves it.
void setModuleDirectory(const QString &directory);

// FetchManifestLines through the module: the manifest's lines, unverified.
// Throws UpdateFetchError when the manifest cannot be fetched, and when the
// module cannot be loaded, so either way the check is skipped alike.
QList<QByteArray> lines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                        std::chrono::milliseconds deadline);

} // namespace ManifestFetch
