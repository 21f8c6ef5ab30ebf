/*
 * Supplies the file a download benchmark fetches, from a process of its own. The child runs
 * serve(), which prints the address, then the hash, and stays in its event loop. The parent's
 * start() reads those two lines in that order, and the destructor kills the child.
 */
#include "BenchServer.h"

#include "tests/support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstdio>

using namespace Qt::StringLiterals;

int BenchServer::serve(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(body.data()), static_cast<qsizetype>(size / 4));
    LocalHttpServer server;
    if (!server.listen())
        return 1;
    server.setBody("/big", body);
    std::printf("%s\n%s\n", qPrintable(server.baseUrl()),
                QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().constData());
    // A pipe is fully buffered, and exec() does not return: unflushed, both lines would stay here
    // while start() waits.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

bool BenchServer::start(const QString &program, qint64 size)
{
    m_process.start(program, {u"--serve"_s, QString::number(size)});
    if (!m_process.waitForReadyRead(30000))
        return false;
    m_url = QString::fromLatin1(m_process.readLine().trimmed()) + u"/big"_s;
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
    }
    m_sha256Hex = m_process.readLine().trimmed();
    return !m_sha256Hex.isEmpty();
}

BenchServer::~BenchServer()
{
    m_process.kill();
    m_process.waitForFinished();
}
