// The update check's fetch with its network library, loaded only when the
// client checks for an update.
#include "common/update/UpdateCheck.h"

extern "C" Q_DECL_EXPORT bool brastovel_fetch_manifest_lines(const QString &updateHost, qint64 stallLimitMs,
                                                             qint64 deadlineMs, QList<QByteArray> *lines,
                                                             QString *error)
{
    try {
        *lines = FetchManifestLines(updateHost, std::chrono::milliseconds(stallLimitMs),
                                    std::chrono::milliseconds(deadlineMs));
        return true;
    } catch (const UpdateFetchError &failure) {
        *error = QString::fromStdString(failure.what());
        return false;
    }
}
