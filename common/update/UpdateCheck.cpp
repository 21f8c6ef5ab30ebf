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

HttpDownloader::Limits ManifestLimits(std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline)
{
    return {maxManifestBytes, false, stallLimit, deadline};
}

QList<QByteArray> FetchManifestLines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                                     std::chrono::milliseconds deadline)
{
    HttpDownloader http;
    const HttpDownloader::Result result = http.get(ManifestUrl(updateHost), ManifestLimits(stallLimit, deadline));
    if (!result.ok)
        throw UpdateFetchError(result.error.toStdString());
    return SplitManifestLines(result.body);
}
