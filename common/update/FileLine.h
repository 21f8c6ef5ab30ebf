#pragma once

#include <QByteArray>
#include <QString>

// One file line of the manifest: ArchiveName,TargetSubdir,RunAfter,SHA256,SIZE,
class FileLine
{
public:
    static FileLine read(const QByteArray &line);

    QByteArray ArchiveName;
    QByteArray TargetSubdir; // may use backslashes as folder separators
    QByteArray RunAfter;
    QByteArray digestHex;   // SHA-256 of the archive, covered by the manifest's signature
    qint64 archiveSize = 0; // the archive's size in bytes, signed too; 0 when missing or malformed

    // ArchiveName is a plain file name, TargetSubdir a relative folder that
    // stays inside the installation folder and RunAfter names a program
    // inside the target folder; none holds a double quote or a control
    // character.
    bool namesAcceptable() const;
    // True when sha256 (the 32 bytes of a SHA-256) is the archive's digest
    // the manifest names.
    bool digestMatches(const QByteArray &sha256) const;
    // The target folder under appDir (which ends with '/'), with '/' separators.
    QString targetDir(const QString &appDir) const;
    // Name shown and used locally and in the URL.
    QString archiveName() const;
};

bool IsPlainFileName(const QByteArray &name);
bool IsInstallationSubdir(const QByteArray &subdir);
// The command's program (its first word) is a relative path without "..".
bool IsCommandInsideTarget(const QByteArray &runAfter);
// The program of the command line that runs runAfter in targetDir, as it is
// split when started, lies inside targetDir.
bool IsProgramInside(const QString &commandLine, const QString &targetDir);
