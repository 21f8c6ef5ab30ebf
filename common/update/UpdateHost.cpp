/*
 * Builds addresses by plain concatenation, so a trailing slash in updateHost would be doubled.
 */
#include "common/update/UpdateHost.h"

using namespace Qt::StringLiterals;

QUrl ManifestUrl(const QString &updateHost)
{
    return QUrl(updateHost + u"/brastovel/filelist.txt"_s);
}

QString ArchiveUrl(const QString &updateHost, const QString &archiveName)
{
    return updateHost + u"/brastovel/"_s + archiveName;
}
