// The client's start-up beside a bare Qt widgets window, both under the xcb
// platform on a private Xvfb that this program starts: from process start to
// a shown and painted main window, resident memory once idle, and whether a
// GL driver was loaded. Five runs of each, alternating; medians and ratio.
//
// Run by hand: build/bench/bench_startup
#include "bench/PrivateDisplay.h"
#include "bench/StartupProbe.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 5;

// As the client's main() sets itself up, with "/noau": no update host is asked.
int runClient(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);
    Application::setQuitOnLastWindowClosed(false);
    TMainForm form({u"/noau"_s});
    return StartupProbe::reportShown(form);
}

struct Sample
{
    double shownMs = 0;
    double cpuMs = 0;
    long residentKb = 0;
    bool gl = false;
};

bool sample(const QString &display, const QString &program, const QStringList &arguments, Sample &result)
{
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
    const qint64 startedAt = StartupProbe::monotonicNs();
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return false;
    result.shownMs = double(fields[0].toLongLong() - startedAt) / 1e6;
    result.cpuMs = double(fields[1].toLongLong()) / 1e6;
    result.residentKb = fields[2].toLong();
    result.gl = fields[3] == "1";
    return true;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::vector<double> clientMs, bareMs, clientCpuMs, bareCpuMs;
    std::vector<long> clientKb, bareKb;
    bool clientGl = false, bareGl = false;
    for (int run = 0; run < runs; ++run) {
        Sample bare, client;
        if (!sample(x.display(), bareWindow, {}, bare)
            || !sample(x.display(), QCoreApplication::applicationFilePath(), {u"--client"_s}, client)) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("run %d: client %.1f ms (CPU %.1f ms) %ld kB%s | bare window %.1f ms (CPU %.1f ms) %ld kB%s\n",
                    run + 1, client.shownMs, client.cpuMs, client.residentKb, client.gl ? " GL" : "", bare.shownMs,
                    bare.cpuMs, bare.residentKb, bare.gl ? " GL" : "");
        clientCpuMs.push_back(client.cpuMs);
        bareCpuMs.push_back(bare.cpuMs);
        clientMs.push_back(client.shownMs);
        bareMs.push_back(bare.shownMs);
        clientKb.push_back(client.residentKb);
        bareKb.push_back(bare.residentKb);
        clientGl = clientGl || client.gl;
        bareGl = bareGl || bare.gl;
    }
    const double clientMedian = median(clientMs), bareMedian = median(bareMs);
    std::printf("xcb on Xvfb %s, %d runs each, medians:\n", qPrintable(x.display()), runs);
    std::printf("  start to shown main window: client %.1f ms, bare window %.1f ms, ratio %.2f (target <= 1.20)\n",
                clientMedian, bareMedian, clientMedian / bareMedian);
    std::printf("  CPU time until shown: client %.1f ms, bare window %.1f ms, ratio %.2f\n", median(clientCpuMs),
                median(bareCpuMs), median(clientCpuMs) / median(bareCpuMs));
    std::printf(
        "  resident once idle (%d ms): client %.1f MB, bare window %.1f MB, difference %.1f MB (target <= 5 MB)\n",
        StartupProbe::idleMs, median(clientKb) / 1024.0, median(bareKb) / 1024.0,
        (median(clientKb) - median(bareKb)) / 1024.0);
    std::printf("  GL driver mapped: client %s, bare window %s\n", clientGl ? "yes" : "no", bareGl ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argc, argv);
    return runDriver(argc, argv);
}
