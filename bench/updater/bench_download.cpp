// Downloads a 50 MB archive over loopback the way the updater does (streamed
// to its file, hashed, bounded by its size) and with curl and sha256sum, and
// reports the throughput ratio and the download's peak memory.
#include "BenchServer.h"
#include "common/update/FileLine.h"
#include "common/update/HttpDownloader.h"
#include "updater/ArchiveFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 archiveSize = qint64(50) * 1024 * 1024;
constexpr int rounds = 5;

// A field of /proc/self/status in kB.
qint64 statusKb(const char *field)
{
    // A line such as "VmRSS:    12345 kB" gives 12345: the field name is cut off, the padding
    // trimmed and the unit split away. A field that is absent gives -1.
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A program that cannot start, takes longer than two minutes, crashes or returns a non-zero code
// counts as failed.
bool runs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The same work with the usual tools: curl into a file, then sha256sum of it.
double curlSeconds(const QString &url, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    if (!runs(u"curl"_s, {u"-s"_s, u"-o"_s, path, url}) || !runs(u"sha256sum"_s, {path}))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child takes this branch with the application object already built, since serve() needs
    // its event loop.
    if (argc > 2 && QByteArray(argv[1]) == "--serve")
        return BenchServer::serve(QByteArray(argv[2]).toLongLong());

    BenchServer server;
    if (!server.start(QCoreApplication::applicationFilePath(), archiveSize)) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    const QUrl url(server.url());
    // The line names the file, its SHA-256 and its size, 52428800 bytes, with the other fields
    // left empty.
    const FileLine line =
        FileLine::read("big.zip,,," + server.sha256Hex() + "," + QByteArray::number(archiveSize) + ",");
    QTemporaryDir folder;
    const QString path = folder.filePath(u"big.zip"_s);
    HttpDownloader http;

    // First transfer: the peak memory it adds to this process.
    const qint64 rssBefore = statusKb("VmRSS:");
    // VmHWM is the process's highest resident size so far and does not fall when memory is
    // released. It is therefore read around the first transfer only, before the timed rounds can
    // raise it.
    const qint64 peakBefore = statusKb("VmHWM:");
    if (!ArchiveFile::download(http, url, line, path, {}, {})) {
        std::fprintf(stderr, "the download failed\n");
        return 1;
    }
    const qint64 peak = statusKb("VmHWM:");

    // Each side keeps its shortest time, so a round slowed by other load does not count. A failed
    // transfer leaves the minimum as it was.
    double ours = 1e9;
    double theirs = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(path);
        QElapsedTimer clock;
        clock.start();
        const bool ok = ArchiveFile::download(http, url, line, path, {}, {});
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (ok)
            ours = std::min(ours, seconds);
        const double curl = curlSeconds(server.url(), folder.filePath(u"curl.zip"_s));
        if (curl > 0)
            theirs = std::min(theirs, curl);
    }
    const double mb = archiveSize / 1048576.0;
    std::printf("download of %.0f MB over loopback into a file, with its SHA-256, best of %d\n", mb, rounds);
    std::printf("  updater:          %.3f s  %.0f MB/s\n", ours, mb / ours);
    std::printf("  curl + sha256sum: %.3f s  %.0f MB/s\n", theirs, mb / theirs);
    // Both sides move the same bytes, so the throughput ratio is the inverse ratio of the times:
    // 0.20 s for curl against 0.25 s here gives 0.80.
    std::printf("  throughput ratio updater/(curl + sha256sum): %.2f (target >= 0.80)\n", theirs / ours);
    // The peak is compared with the resident size before the download, not with the earlier peak,
    // hence "at most". With 28 MB resident, an earlier peak of 30 MB and a final one of 31 MB, it
    // reports 3 MB.
    std::printf("  peak memory added by the first download: at most %.1f MB (archive %.0f MB, streamed to its file;"
                " peak before it %.1f MB)\n",
                (peak - rssBefore) / 1024.0, mb, peakBefore / 1024.0);
    return 0;
}
