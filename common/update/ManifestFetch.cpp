#include "common/update/ManifestFetch.h"

#include "common/ProgramFiles.h"
#include "common/update/UpdateHost.h"

using namespace Qt::StringLiterals;

namespace {

// The module reports a failed fetch in error rather than raising it: an
// exception's type is not reliably the same on both sides of the boundary.
using Entry = bool (*)(const QString &updateHost, qint64 stallLimitMs, qint64 deadlineMs, QList<QByteArray> *lines,
                       QString *error);

QString moduleDirectory;

} // namespace

namespace ManifestFetch {

void setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

QList<QByteArray> lines(const QString &updateHost, std::chrono::milliseconds stallLimit,
                        std::chrono::milliseconds deadline)
{
    // Left loaded: a check runs once per start. Why the module or the fetch failed.
    QString error;
    const auto entry = reinterpret_cast<Entry>(
        ProgramFiles::resolveModule(moduleDirectory, u"brastovel-update"_s, "brastovel_fetch_manifest_lines", error));
    if (!entry)
        throw UpdateFetchError(u"업데이트 모듈 brastovel-update를 불러올 수 없어 업데이트 확인을 건너뜁니다. "
                               u"Brastovel을 다시 설치하십시오. (%1)"_s.arg(error)
                                   .toStdString());
    QList<QByteArray> result;
    if (!entry(updateHost, stallLimit.count(), deadline.count(), &result, &error))
        throw UpdateFetchError(error.toStdString());
    return result;
}

} // namespace ManifestFetch
