#pragma once

#include "common/update/FileLine.h"
#include "updater/ProgramLauncher.h"

#include <QString>

// Installs the downloaded archive of one file line into the installation
// folder appDir (ending with '/'): the self-update move, the extraction and
// the line's command, in that order.
class UpdateInstaller
{
public:
    UpdateInstaller(QString appDir, ProgramLauncher launcher);

    // The archive is extracted and its command started only when the file in
    // the download folder is still the one the manifest names. A self-update
    // that installs no new updater puts the old one back. False when the
    // archive was not installed.
    bool install(const FileLine &line) const;

    QString downloadDir() const;
    QString archivePath(const FileLine &line) const;

private:
    void moveUpdaterAside() const;
    QString updaterPath() const;

    QString m_appDir;
    ProgramLauncher m_launcher;
};
