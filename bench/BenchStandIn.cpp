/*
 * Prepares and runs a local server for benchmarks, and times a bare loopback exchange to set
 * beside their figures. A caller takes the demo JSON, adjusts single accounts in it and passes the
 * result to Server::start(), which writes it to the server's folder, launches the program and
 * reads the port from its output. The port is valid only after start() has succeeded. The round
 * trip shares nothing with that path: it opens its own listener and has a second thread echo the
 * lines.
 */
#include "bench/BenchStandIn.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace BenchStandIn {

namespace {

// Gives accounts.end() when no userid matches. The iterator points into the caller's array, which
// has to stay alive and unchanged until the entry is written back.
QJsonArray::iterator account(QJsonArray &accounts, const QByteArray &userid)
{
    return std::find_if(accounts.begin(), accounts.end(), [&](const QJsonValueRef &entry) {
        return entry.toObject().value(u"userid"_s).toString() == QString::fromUtf8(userid);
    });
}

template <typename Change>
void changeAccount(Data &data, const QByteArray &userid, Change change)
{
    // Qt's JSON values are copies: the entry is edited apart from the array, and the array apart
    // from data, so without both write-backs below the change would be lost. An unknown userid
    // leaves data as it was.
    QJsonArray accounts = data.value(u"accounts"_s).toArray();
    const auto found = account(accounts, userid);
    if (found == accounts.end())
        return;
    QJsonObject entry = found->toObject();
    change(entry);
    *found = entry;
    data.insert(u"accounts"_s, accounts);
}

bool exchange(int fd, char *buffer, int size)
{
    if (::send(fd, buffer, size_t(size), 0) != size)
        return false;
    // TCP may deliver the line in pieces, so reading goes on until all of it has come; 0 means the
    // peer closed.
    for (int got = 0; got < size;) {
        const ssize_t n = ::recv(fd, buffer + got, size_t(size - got), 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

} // namespace

// A file that cannot be read or parsed gives an empty object, not an error.
Data demoData()
{
    QFile file(QStringLiteral(BRASTOVEL_DEMO_DATA));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void setRecharge(Data &data, const QByteArray &userid, int count)
{
    changeAccount(data, userid, [count](QJsonObject &entry) { entry.insert(u"recharge"_s, count); });
}

void setContacts(Data &data, const QByteArray &userid, int groups, int contacts)
{
    changeAccount(data, userid, [&](QJsonObject &entry) {
        QJsonArray groupList, contactList;
        for (int g = 1; g <= groups; ++g)
            groupList.append(QJsonObject{{u"number"_s, g}, {u"name"_s, u"그룹%1"_s.arg(g)}});
        // Needs at least one group, as the remainder picks it: with 3 groups, contacts 0 to 6 go
        // to 1, 2, 3, 1, 2, 3, 1.
        for (int c = 0; c < contacts; ++c)
            contactList.append(QJsonObject{{u"group"_s, 1 + c % groups},
                                           {u"nickname"_s, u"친구%1"_s.arg(c)},
                                           {u"phone"_s, u"010%1"_s.arg(20000000 + c)},
                                           {u"virtualNumber"_s, QString()},
                                           {u"userPort"_s, QString::number(20000 + c)},
                                           {u"flag"_s, 0}});
        entry.insert(u"groups"_s, groupList);
        entry.insert(u"contacts"_s, contactList);
    });
    // Raised but never lowered: against a limit of 300, 5000 contacts make it 5000 and 100 leave
    // it at 300.
    data.insert(u"maxContacts"_s, std::max(contacts, data.value(u"maxContacts"_s).toInt()));
}

bool Server::start(const Data &data)
{
    QFile json(m_folder.filePath(u"devserver.json"_s));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(data).toJson()) < 0)
        return false;
    // Flushes the data to disk before the server is started on it.
    json.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationDirPath() + u"/../bin/brastovel-devserver"_s,
                    {u"--messaging-port"_s, u"0"_s, u"--http-port"_s, u"0"_s, u"--data"_s, m_folder.path()});
    while (m_messagingPort == 0) {
        // Lines already buffered are taken before waiting for more. The 30 seconds bound each
        // wait, not the whole start.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(30000))
            return false;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("messaging-port="))
            m_messagingPort = quint16(line.mid(15).toUInt());
    }
    return true;
}

// m_process is declared after m_folder and so destroyed before it: the folder is removed only once
// the process has gone.
Server::~Server()
{
    m_process.terminate();
    m_process.waitForFinished(10000);
}

RoundTrip loopbackRoundTrip(int count)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel chooses one; getsockname() then puts it into address, which
    // connect() uses below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int on = 1;
    constexpr int lineBytes = 64;

    std::thread echo([listener, on, count] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[lineBytes];
        for (int i = 0; i < count; ++i) {
            for (int got = 0; got < lineBytes;) {
                const ssize_t n = ::recv(fd, buffer + got, size_t(lineBytes - got), 0);
                if (n <= 0)
                    break;
                got += int(n);
            }
            if (::send(fd, buffer, lineBytes, 0) != lineBytes)
                break;
        }
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<double> times;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        char buffer[lineBytes] = {};
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!exchange(fd, buffer, lineBytes))
                break;
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    ::close(fd);
    echo.join();
    ::close(listener);
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    // With 1000 times, these are the entries at 500 and 990.
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

} // namespace BenchStandIn
