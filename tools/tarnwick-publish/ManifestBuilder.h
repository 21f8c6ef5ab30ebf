#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ManifestArchive
{
    QString path;   // the archive file; its name is the name on the update host
    QString target; // folder inside the installation, empty for the installation folder
    QString run;    // command run after extraction, relative to the target
};

// The unsigned lines of a manifest for the version and archives: the
// version line, then name,target\,command,sha256,size, for each archive. Throws
// std::invalid_argument for a value the manifest format cannot carry.
QList<QByteArray> BuildManifest(const QString &version, const QList<ManifestArchive> &archives);

// The manifest file as served: the lines signed with the secret key, each
// ended by CR LF.
QByteArray BuildSignedManifest(const QString &version, const QList<ManifestArchive> &archives,
                               const QByteArray &secretKey);
