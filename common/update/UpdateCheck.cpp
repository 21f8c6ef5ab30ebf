/*
 * Downloads the manifest into memory under size and time limits and splits it into lines, turning
 * a failed download into an UpdateFetchError.
 */
#include "common/update/UpdateCheck.h"

#include "common/update/ManifestLines.h"

using namespace Qt::StringLiterals;

HttpDownloader::Limits ManifestLimits(std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline)
{
    // With exactSize false, maxManifestBytes is a ceiling and a shorter body passes.
    return {maxManifestBytes, false, stallLimit, deadline};
}

QList<QByteArray> FetchManifestLines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                                     std::chrono::milliseconds deadline)
{
    HttpDownloader http;
    const HttpDownloader::Result result = http.get(ManifestUrl(updateHost), ManifestLimits(stallLimit, deadline));
    if (!result.ok)
        throw UpdateFetchError(
            u"업데이트 서버 %1에서 업데이트 정보를 받지 못해 업데이트 확인을 건너뜁니다. 인터넷 "
            u"연결을 확인하십시오. Brastovel을 다시 시작하면 다시 확인합니다. (%2)"_s.arg(updateHost, result.error)
                .toStdString());
    // A successful but empty reply gives an empty list, not an exception.
    return SplitManifestLines(result.body);
}
