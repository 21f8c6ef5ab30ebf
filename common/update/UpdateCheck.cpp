#include "common/update/UpdateCheck.h"

#include "common/update/ManifestLines.h"

using namespace Qt::StringLiterals;

QUrl ManifestUrl(const QString &updateHost)
{
    return QUrl(updateHost + u"/brastovel/filelist.txt"_s);
}

QString ArchiveUrl(const QString &updateHost, const QString &archiveName)
{
    return updateHost + u"/brastovel/"_s + archiveName;
}

HttpDownloader::Limits ManifestLimits(std::chrono::milliseconds stallLimit)
{
    return {maxManifestBytes, false, stallLimit};
}

QList<QByteArray> FetchManifestLines(const QString &updateHost, std::chrono::milliseconds stallLimit)
{
    HttpDownloader http;
    const HttpDownloader::Result result = http.get(ManifestUrl(updateHost), ManifestLimits(stallLimit));
    if (!result.ok)
        throw UpdateFetchError(result.error.toStdString());
    return SplitManifestLines(result.body);
}
