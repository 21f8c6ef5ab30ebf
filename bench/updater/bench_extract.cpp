// Extracts a 50 MB archive of many files with the updater's extractor and with
// unzip, and reports the speed ratio.
#include "tools/tarnwick-publish/ZipBuilder.h"
#include "updater/ZipExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Each file holds 24 KiB of random data and 8 KiB of text, so 2000 files unpack to 62.5 MiB, of
// which about 47 MiB is incompressible.
constexpr int fileCount = 2000;
constexpr int randomBytes = 24 * 1024; // does not compress
constexpr int textBytes = 8 * 1024;    // compresses well
constexpr int rounds = 5;

// The fixed seed gives the same contents on each run, which keeps results comparable. An empty
// path means the archive could not be written.
QString makeArchive(const QTemporaryDir &dir)
{
    QRandomGenerator generator(7);
    ZipBuilder builder;
    // The phrase is 31 bytes long: 8192 / 31 + 1 = 265 copies make 8215 bytes, cut back to 8192.
    const QByteArray text =
        QByteArrayLiteral("Brastovel update payload line. ").repeated(textBytes / 31 + 1).left(textBytes);
    for (int i = 0; i < fileCount; ++i) {
        QByteArray data(randomBytes, Qt::Uninitialized);
        generator.fillRange(reinterpret_cast<quint32 *>(data.data()), randomBytes / 4);
        builder.add("file" + QByteArray::number(i) + ".dat", data + text);
    }
    const QString path = dir.filePath(u"many.zip"_s);
    return builder.write(path) ? path : QString();
}

// The previous output is removed before the clock starts, so deletion is not timed and both
// extractors write into a fresh folder. The files are counted after the clock is read; a count
// other than 2000 gives -1, like a failed extraction.
double timeOnce(const std::function<bool(const QString &)> &extract, const QString &target)
{
    QDir(target).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    if (!extract(target))
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return QDir(target).entryList(QDir::Files).size() == fileCount ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString archive = makeArchive(dir);
    if (archive.isEmpty()) {
        std::fprintf(stderr, "cannot build the archive\n");
        return 1;
    }
    const QString target = dir.filePath(u"out"_s);
    const auto ours = [&](const QString &to) { return ExtractZip(archive, to); };
    // The time for unzip includes starting its process, while the updater's extractor runs inside
    // this one.
    const auto unzip = [&](const QString &to) {
        return QProcess::execute(u"unzip"_s, {u"-q"_s, u"-o"_s, archive, u"-d"_s, to}) == 0;
    };

    double best = 1e9;
    double bestUnzip = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const double a = timeOnce(ours, target);
        const double b = timeOnce(unzip, target);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "extraction failed\n");
            return 1;
        }
        best = std::min(best, a);
        bestUnzip = std::min(bestUnzip, b);
    }
    const double mb = QFileInfo(archive).size() / 1048576.0;
    std::printf("extraction of a %.1f MB archive of %d files, best of %d\n", mb, fileCount, rounds);
    std::printf("  updater: %.3f s\n", best);
    std::printf("  unzip:   %.3f s\n", bestUnzip);
    // Speed is the inverse of time, so unzip's time goes on top: 1.0 s against 1.25 s gives 0.80.
    std::printf("  speed ratio updater/unzip: %.2f (target >= 0.80)\n", bestUnzip / best);
    return 0;
}
