#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Runs this benchmark's own executable as a loopback HTTP server in a child
// process, so the server's buffers do not count against the downloader.
class BenchServer
{
public:
    // In the child: serves size bytes under /big and prints the address and
    // the body's SHA-256; returns the exit code. Called from main when the first argument is --serve.
    static int serve(qint64 size);

    // In the parent: starts the child and waits for its port.
    bool start(const QString &program, qint64 size);
    QString url() const { return m_url; }
    QByteArray sha256Hex() const { return m_sha256Hex; }
    ~BenchServer();

private:
    QProcess m_process;
    QString m_url;
    QByteArray m_sha256Hex;
};
