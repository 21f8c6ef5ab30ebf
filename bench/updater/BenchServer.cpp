#include "BenchServer.h"

#include "tests/support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

int BenchServer::serve(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(body.data()), static_cast<qsizetype>(size / 4));
    LocalHttpServer server;
    if (!server.listen())
        return 1;
    server.setBody("/big", body);
    std::printf("%s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

bool BenchServer::start(const QString &program, qint64 size)
{
    process_.start(program, {QStringLiteral("--serve"), QString::number(size)});
    if (!process_.waitForReadyRead(30000))
        return false;
    url_ = QString::fromLatin1(process_.readLine().trimmed()) + u"/big"_qs;
    return true;
}

BenchServer::~BenchServer()
{
    process_.kill();
    process_.waitForFinished();
}
