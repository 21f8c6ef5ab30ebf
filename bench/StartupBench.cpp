// The client's start-up beside a bare Qt widgets window, both under the xcb
// platform on a private Xvfb that this program starts: from process start to
// a shown and painted main window, resident memory once idle, and whether a
// GL driver was loaded. The yardstick runs with Latin and with Korean
// captions. Five runs of each (or RUNS), alternating; medians and ratios.
//
// Run by hand: build/bench/bench_startup [RUNS]
#include "bench/PrivateDisplay.h"
#include "bench/StartupProbe.h"
#include "client/shell/ClientStartup.h"
#include "client/shell/TMainForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int defaultRuns = 5;

// The client's own start-up, with "/noau": no update host is asked.
int runClient(int argc, char **argv)
{
    // The callback hands the form to the probe, whose report on stdout is what sample() parses in
    // the parent process.
    return ClientStartup::run(argc, argv, [](TMainForm &form) { return StartupProbe::reportShown(form); });
}

struct Sample
{
    double shownMs = 0;
    double cpuMs = 0;
    long residentKb = 0;
    bool gl = false;
};

// Runs one program to its end on the given display and fills result from the single line it
// prints. A false return leaves result untouched: the start failed, 60 s passed, the exit code was
// not 0, or the line did not have four fields.
bool sample(const QString &display, const QString &program, const QStringList &arguments, Sample &result)
{
    // A fresh folder for each run, so no settings or runtime files carry over from one start to
    // the next. It is declared before child and so outlives it.
    QTemporaryDir home;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken before start(), so that creating the process counts as part of the start-up.
    const qint64 startedAt = StartupProbe::monotonicNs();
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    // Four fields parted by single spaces: the moment shown and the CPU time, both in nanoseconds,
    // the resident kB, and "1" if a GL driver was loaded.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return false;
    // The child's moment minus the parent's, which works only while both read the same monotonic
    // clock. 250,000,000 ns apart gives 250.0 ms. How long the child lives on afterwards does not
    // enter into it.
    result.shownMs = double(fields[0].toLongLong() - startedAt) / 1e6;
    result.cpuMs = double(fields[1].toLongLong()) / 1e6;
    result.residentKb = fields[2].toLong();
    result.gl = fields[3] == "1";
    return true;
}

// Takes a copy, so sorting leaves the series in run order. The list must not be empty. Five values
// give the third smallest; an even count gives the upper of the middle two, so four also give the
// third smallest.
template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The figures of one program over all runs. GL is not a median: a single run that loaded a driver
// turns it on for the series.
struct Series
{
    std::vector<double> shownMs, cpuMs;
    std::vector<long> residentKb;
    bool gl = false;

    void add(const Sample &sample)
    {
        shownMs.push_back(sample.shownMs);
        cpuMs.push_back(sample.cpuMs);
        residentKb.push_back(sample.residentKb);
        gl = gl || sample.gl;
    }
};

void printRun(const char *name, const Sample &sample)
{
    std::printf(" | %s %.1f ms (CPU %.1f ms) %ld kB%s", name, sample.shownMs, sample.cpuMs, sample.residentKb,
                sample.gl ? " GL" : "");
}

// Divides the medians, not run by run: 240 ms against 200 ms prints a ratio of 1.20. The targets
// are only printed; missing one does not change the exit code.
void compare(const Series &client, const Series &bare, const char *name)
{
    const double clientMs = median(client.shownMs), bareMs = median(bare.shownMs);
    std::printf("  against the %s:\n", name);
    std::printf("    start to shown main window: client %.1f ms, %.1f ms, ratio %.2f (target <= 1.20)\n", clientMs,
                bareMs, clientMs / bareMs);
    std::printf("    CPU time until shown: client %.1f ms, %.1f ms, ratio %.2f\n", median(client.cpuMs),
                median(bare.cpuMs), median(client.cpuMs) / median(bare.cpuMs));
    std::printf("    resident once idle (%d ms): client %.1f MB, %.1f MB, difference %.1f MB (target <= 5 MB)\n",
                StartupProbe::idleMs, median(client.residentKb) / 1024.0, median(bare.residentKb) / 1024.0,
                (median(client.residentKb) - median(bare.residentKb)) / 1024.0);
    std::printf("    GL driver mapped: client %s, %s\n", client.gl ? "yes" : "no", bare.gl ? "yes" : "no");
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrivateDisplay::Server x;
    if (!x.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    const QString bareWindow = QCoreApplication::applicationDirPath() + u"/bench_startup_bare"_s;
    // Text that is no number reads as 0 and is raised to 1, which also keeps median() from getting
    // an empty list.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRuns;
    Series client, bare, koreanBare;
    for (int run = 0; run < runs; ++run) {
        Sample bareSample, koreanSample, clientSample;
        // One start of each program per round, so a slow spell of the machine weighs on all three.
        // The first failure ends the benchmark, and samples are added only after all three
        // succeed, which keeps the series equally long.
        if (!sample(x.display(), bareWindow, {}, bareSample)
            || !sample(x.display(), bareWindow, {u"--korean"_s}, koreanSample)
            || !sample(x.display(), QCoreApplication::applicationFilePath(), {u"/noau"_s}, clientSample)) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("run %d", run + 1);
        printRun("client", clientSample);
        printRun("bare window", bareSample);
        printRun("Korean bare window", koreanSample);
        std::printf("\n");
        client.add(clientSample);
        bare.add(bareSample);
        koreanBare.add(koreanSample);
    }
    std::printf("xcb on Xvfb %s, %d runs each, medians:\n", qPrintable(x.display()), runs);
    compare(client, bare, "bare window");
    // The Hangul font faces, which a window with Latin captions never loads.
    compare(client, koreanBare, "bare window with Korean captions");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The driver starts this same executable with "/noau" first, so that argument both selects the
    // client role and reaches the client as its own option.
    if (argc > 1 && std::strcmp(argv[1], "/noau") == 0)
        return runClient(argc, argv);
    return runDriver(argc, argv);
}
