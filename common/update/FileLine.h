#pragma once

#include <QByteArray>
#include <QString>

// One file line of the manifest: ArchiveName,TargetSubdir,RunAfter,SHA256,
class FileLine
{
public:
    static FileLine read(const QByteArray &line);

    QByteArray ArchiveName;
    QByteArray TargetSubdir; // may use backslashes as folder separators
    QByteArray RunAfter;
    QByteArray digestHex;   // SHA-256 of the archive, covered by the manifest's signature

    // ArchiveName is a plain file name and TargetSubdir a relative folder
    // that stays inside the installation folder.
    bool namesAcceptable() const;
    // True when data is the archive the manifest names.
    bool digestMatches(const QByteArray &data) const;
    // The target folder under appDir (which ends with '/'), with '/' separators.
    QString targetDir(const QString &appDir) const;
    // Name shown and used locally and in the URL.
    QString archiveName() const;
};

bool IsPlainFileName(const QByteArray &name);
bool IsInstallationSubdir(const QByteArray &subdir);
