/*
 * Runs a development server inside the test process on a temporary folder seeded with two known
 * accounts. The constructor writes the JSON data file and then calls restart(), which builds the
 * server on that folder; later restarts reuse the folder, so stored changes carry over. Helpers
 * act on the running server through its messaging port, its web page, its clock file or its
 * database. Setup failures and refused requests are thrown as std::runtime_error, so a test stops
 * where its preconditions break.
 */
#include "DevServerFixture.h"

#include "Database.h"
#include "HttpFetch.h"
#include "StoreFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <sodium.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Cheap hashes keep the tests fast; the stand-in reads the cost from the hash.
QString hash(const char *password)
{
    // crypto_pwhash_str() makes a salted string that holds its own cost settings. The salt is
    // random, so the text differs on each run and tests cannot compare it with a fixed value.
    if (sodium_init() < 0)
        throw std::runtime_error("sodium_init");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password, strlen(password), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("crypto_pwhash_str");
    return QString::fromLatin1(out);
}

QByteArray fixtureData()
{
    // %1 and %2 take the password hashes of alice and bob, in that order. The phone numbers of the
    // two accounts appear in each other's contacts, so texts can be tried in both directions.
    return QStringLiteral(R"({
  "nextUserPort": 700, "nextVirtualNumber": 7, "maxContacts": 100,
  "confirmNumbers": ["01030000010"], "restrictedNumbers": ["01030000011"], "fullNumbers": ["01030000012"],
  "accounts": [
    {"userid": "alice", "passwordHash": "%1", "phone": "01020000001", "recharge": 50,
     "groups": [{"number": 1, "name": "가족"}, {"number": 2, "name": "Work"}],
     "contacts": [
       {"group": 1, "nickname": "밥", "phone": "01020000002", "virtualNumber": "05070000001", "userPort": "501", "flag": 0},
       {"group": 0, "nickname": "Mom", "phone": "01020000003", "virtualNumber": "", "userPort": "502", "flag": 1}],
     "reservedSends": []},
    {"userid": "bob", "passwordHash": "%2", "phone": "01020000002", "recharge": 5,
     "groups": [],
     "contacts": [
       {"group": 0, "nickname": "앨리스", "phone": "01020000001", "virtualNumber": "05070000002", "userPort": "601", "flag": 0}],
     "reservedSends": []}],
  "phoneInbox": {}
})")
        .arg(hash("alice-pw"), hash("bob,pw"))
        .toUtf8();
}

} // namespace

DevServerFixture::DevServerFixture(int pingIntervalMs)
    : m_pingIntervalMs(pingIntervalMs)
{
    QFile file(QDir(m_dir.path()).filePath(u"devserver.json"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(fixtureData()) < 0)
        throw std::runtime_error("cannot write the fixture data");
    // Closing flushes QFile's buffer, so the server started next finds the complete file.
    file.close();
    restart();
}

void DevServerFixture::restart()
{
    // The old server must be gone before a new one opens the same folder; assigning over m_server
    // would construct the new one while the old still ran.
    m_server.reset();
    devserver::DevServerOptions options;
    // Port 0 asks for any free port, so port() and httpPort() may change with a restart and
    // clients must read them again.
    options.messagingPort = 0;
    options.httpPort = 0;
    options.dataFolder = m_dir.path();
    options.pingIntervalMs = m_pingIntervalMs;
    options.clockFile = QDir(m_dir.path()).filePath(u"clock.txt"_s);
    options.phoneSimulator = true;
    m_server = std::make_unique<devserver::DevServer>(options);
    m_server->start();
}

QJsonObject DevServerFixture::dataOnDisk() const
{
    // Waits for pending writes first; otherwise the second database connection opened below could
    // read a state older than the test's last action. The server must be running, so this cannot
    // follow stop().
    m_server->waitUntilStored();
    devserver::Database db({QDir(m_dir.path()).filePath(u"devserver.sqlite"_s), {}});
    return QJsonDocument::fromJson(devserver::StoreFile::toJson(db.load())).object();
}

void DevServerFixture::setClock(const QDateTime &now)
{
    // The path is the one given as clockFile in restart(). Opening for writing truncates the file,
    // so each call replaces the earlier time.
    QFile file(QDir(m_dir.path()).filePath(u"clock.txt"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(now.toString(Qt::ISODate).toLatin1()) < 0)
        throw std::runtime_error("cannot write the clock file");
}

std::unique_ptr<LineClient> DevServerFixture::signedIn(const QByteArray &userid, const QByteArray &password)
{
    // Each answer is read before the next request goes out, so the client is returned with these
    // replies consumed and the test's first next() does not see them. A timeout yields
    // "<nothing>", which fails the same checks as a wrong answer and throws.
    auto client = std::make_unique<LineClient>(port());
    client->send("LO:" + userid + ',' + password);
    const QByteArray answer = client->next();
    if (answer != "R:ak")
        throw std::runtime_error("sign-in refused: " + answer.toStdString());
    client->send("GC:");
    if (!client->next().startsWith("GR:"))
        throw std::runtime_error("no group list");
    client->send("AC:");
    if (!client->next().startsWith("AC:"))
        throw std::runtime_error("no contact list");
    return client;
}

void DevServerFixture::recharge(const QByteArray &userid, const QByteArray &password, int count)
{
    // Percent-encoding keeps the form intact for passwords with special characters: "bob,pw" is
    // sent as "bob%2Cpw". The user id is sent unencoded, so it must be plain.
    const HttpResult page = httpPost(httpPort(), u"/zaddpay.asp"_s,
                                     "UserID=" + userid + "&Password=" + password.toPercentEncoding()
                                         + "&Count=" + QByteArray::number(count) + "&Action=Charge");
    // Success is judged by the confirmation text on the page, not by the HTTP status.
    if (!page.text().contains(u"건이 충전되었습니다."_s))
        throw std::runtime_error("recharge refused: " + page.body.toStdString());
}
