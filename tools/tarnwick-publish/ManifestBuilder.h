#pragma once

#include "common/update/UpdateTrust.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ManifestArchive
{
    QString path;   // the archive file; its name is the name on the update host
    QString target; // folder inside the installation, empty for the installation folder
    QString run;    // command run after extraction, relative to the target
};

// The unsigned lines of a manifest for the release and archives: the
// version line with an empty signature field and the release's fields, then
// name,target\,command,sha256,size, for each archive. Throws
// std::invalid_argument for a value the manifest format cannot carry.
QList<QByteArray> BuildManifest(const UpdateTrust::Release &release, const QList<ManifestArchive> &archives);

// The manifest file as served: the lines signed with each secret key, each
// line ended by CR LF. A key list in the release must be met by the keys.
QByteArray BuildSignedManifest(const UpdateTrust::Release &release, const QList<ManifestArchive> &archives,
                               const QList<QByteArray> &secretKeys);
