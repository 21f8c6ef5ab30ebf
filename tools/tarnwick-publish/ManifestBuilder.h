#pragma once

#include "PublishOptions.h"

#include <QByteArray>
#include <QList>

// The unsigned lines of a manifest for the version and archives: the
// version line, then name,target\,command,sha256, for each archive. Throws
// std::invalid_argument for a value the manifest format cannot carry.
QList<QByteArray> BuildManifest(const QString &version, const QList<PublishOptions::Archive> &archives);
