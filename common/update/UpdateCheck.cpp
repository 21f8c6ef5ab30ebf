#include "common/update/UpdateCheck.h"

#include "common/update/HttpDownloader.h"
#include "common/update/ManifestLines.h"

QUrl ManifestUrl(const QString &updateHost)
{
    return QUrl(updateHost + u"/brastovel/filelist.txt"_qs);
}

QString ArchiveUrl(const QString &updateHost, const QString &archiveName)
{
    return updateHost + u"/brastovel/"_qs + archiveName;
}

QList<QByteArray> FetchManifestLines(const QString &updateHost)
{
    HttpDownloader http;
    const HttpDownloader::Result result = http.get(ManifestUrl(updateHost));
    if (!result.ok)
        throw UpdateFetchError(result.error.toStdString());
    return SplitManifestLines(result.body);
}
