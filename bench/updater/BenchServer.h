#pragma once

#include <QProcess>
#include <QString>

// Runs this benchmark's own executable as a loopback HTTP server in a child
// process, so the server's buffers do not count against the downloader.
class BenchServer
{
public:
    // In the child: serves size bytes under /big and prints the port; returns
    // the exit code. Called from main when the first argument is --serve.
    static int serve(qint64 size);

    // In the parent: starts the child and waits for its port.
    bool start(const QString &program, qint64 size);
    QString url() const { return url_; }
    ~BenchServer();

private:
    QProcess process_;
    QString url_;
};
