#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// The built stand-in for benchmarks that sign real clients in, with the
// demo data changed as a benchmark needs, and the loopback round trip that
// such a benchmark's figures are set against.
namespace BenchStandIn {

using Data = QJsonObject; // in the format of the stand-in's devserver.json

Data demoData();
void setRecharge(Data &data, const QByteArray &userid, int count);
// Replaces the account's groups and contacts: groups numbered from 1, the
// contacts spread over them evenly, each with a phone of its own.
void setContacts(Data &data, const QByteArray &userid, int groups, int contacts);

// brastovel-devserver from the build, on free ports, with its data in a
// folder of its own; ended with this object.
class Server
{
public:
    bool start(const Data &data);
    ~Server();
    quint16 messagingPort() const { return m_messagingPort; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_messagingPort = 0;
};

struct RoundTrip
{
    double medianMs = 0;
    double p99Ms = 0;
};

// A line of 64 bytes there and back over loopback TCP (no Nagle), count times.
RoundTrip loopbackRoundTrip(int count);

} // namespace BenchStandIn
