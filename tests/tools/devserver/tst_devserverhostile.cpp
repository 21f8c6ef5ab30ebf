// The built stand-in attacked as a hostile client would: each attack runs
// while a good client signs in, which must still be served, and the attack
// itself is held to its bound.
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "LineClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

// Far above what a served request needs, far below what the attacks used to cost.
constexpr int servedWithinMs = 10000;

// Their answers ("R:nus" and CR LF) are 7 MB, more than any socket buffer holds.
constexpr int neverReadRequests = 1000000;

// Recharge forms with wrong passwords, each on a connection of its own: fewer
// than the checks one address may have waiting, so every one is hashed.
constexpr int webFloodRequests = 60;

enum class Attack { HugeGroupSend, ManyTextsToPhone, WrongPasswords, WebWrongPasswords, LongGroupNames, NeverReads };

// The next line that is not a ping (the server pings every second here).
QByteArray answer(LineClient &client)
{
    for (;;) {
        const QByteArray line = client.next(servedWithinMs);
        if (line != "ping")
            return line;
    }
}

std::unique_ptr<LineClient> signedIn(quint16 port, const QByteArray &userid, const QByteArray &password)
{
    auto client = std::make_unique<LineClient>(port);
    client->send("LO:" + userid + ',' + password);
    if (answer(*client) != "R:ak")
        return nullptr;
    return client;
}

} // namespace

class TestDevServerHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goodClientServedDuringAttack_data();
    void goodClientServedDuringAttack();
    void guessedAccountWaitsGrowingDelays_data();
    void guessedAccountWaitsGrowingDelays();
};

void TestDevServerHostile::goodClientServedDuringAttack_data()
{
    QTest::addColumn<Attack>("attack");
    QTest::newRow("group send to 3,000 recipients") << Attack::HugeGroupSend;
    QTest::newRow("2,000 texts to a phone") << Attack::ManyTextsToPhone;
    QTest::newRow("50 connections guessing passwords") << Attack::WrongPasswords;
    QTest::newRow("60 recharge forms guessing passwords") << Attack::WebWrongPasswords;
    QTest::newRow("group names past the line limit") << Attack::LongGroupNames;
    QTest::newRow("a client that never reads") << Attack::NeverReads;
}

void TestDevServerHostile::goodClientServedDuringAttack()
{
    QFETCH(Attack, attack);
    DevServerProcess server(program);
    QVERIFY2(server.start({u"--ping-interval"_s, u"1"_s}), qPrintable(server.error()));
    const quint16 port = server.messagingPort();
    // Signed in before the attack: its pings must keep coming.
    LineClient watcher(port);
    watcher.send("RC:"); // not signed in: no answer, only pings

    auto minji = signedIn(port, "minji", "minji123");
    QVERIFY(minji);
    std::vector<std::unique_ptr<QTcpSocket>> attackers;
    const qint64 residentBefore = residentKiB(server.process().processId());

    switch (attack) {
    case Attack::HugeGroupSend: {
        // 택배기사 (1005) 3,000 times: 15,000 bytes of recipients.
        QByteArray recipients = "1005";
        for (int i = 1; i < 3000; ++i)
            recipients += ",1005";
        minji->send("PS:0," + recipients + ":hello");
        break;
    }
    case Attack::ManyTextsToPhone: {
        QByteArray lines;
        for (int i = 0; i < 2000; ++i)
            lines += "H:1005:text " + QByteArray::number(i) + "\r\n";
        minji->sendRaw(lines);
        break;
    }
    case Attack::WrongPasswords:
        for (int i = 0; i < 50; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(socket->waitForConnected(5000));
            socket->write("LO:minji,guess1\r\nLO:minji,guess2\r\nLO:minji,guess3\r\nLO:minji,guess4\r\n");
            socket->flush();
            attackers.push_back(std::move(socket));
        }
        break;
    case Attack::WebWrongPasswords: {
        // A program on this machine can fetch the form's cookie and token as a browser does.
        const FormGrant grant = formGrant(server.httpPort(), u"/zaddpay.asp"_s);
        QVERIFY(!grant.token.isEmpty());
        for (int i = 0; i < webFloodRequests; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server.httpPort());
            QVERIFY(socket->waitForConnected(5000));
            const QByteArray form =
                "UserID=minji&Password=guess" + QByteArray::number(i) + "&Count=10&Action=Charge&token=" + grant.token;
            socket->write("POST /zaddpay.asp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.httpPort())
                          + "\r\nCookie: " + grant.cookie
                          + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                          + QByteArray::number(form.size()) + "\r\n\r\n" + form);
            socket->flush();
            attackers.push_back(std::move(socket));
        }
        break;
    }
    case Attack::LongGroupNames:
        minji->send("GA:" + QByteArray(8200, 'a'));
        QCOMPARE(answer(*minji), QByteArray("GG:4"));
        minji->send("GA:" + QByteArray(8200, 'b'));
        QCOMPARE(answer(*minji), QByteArray("R:nlong"));
        break;
    case Attack::NeverReads: {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        socket->setReadBufferSize(4096);
        socket->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket->waitForConnected(5000));
        QByteArray requests;
        for (int i = 0; i < neverReadRequests; ++i)
            requests += "LO:x,y\r\n";
        socket->write(requests);
        attackers.push_back(std::move(socket));
        break;
    }
    }

    // The good client signs in completely while the attack goes on.
    QElapsedTimer waited;
    waited.start();
    auto good = signedIn(port, "junho", "junho123");
    QVERIFY(good);
    good->send("GC:");
    QVERIFY(answer(*good).startsWith("GR:"));
    good->send("AC:");
    QVERIFY(answer(*good).startsWith("AC:"));
    good->send("RC:");
    QCOMPARE(answer(*good), QByteArray("RV:20"));
    qInfo("good sign-in served after %lld ms", waited.elapsed());
    QCOMPARE(watcher.next(servedWithinMs), QByteArray("ping"));

    switch (attack) {
    case Attack::HugeGroupSend:
        // Charged for the 100 the count covered, not for 3,000.
        QCOMPARE(answer(*minji), QByteArray("R:ak"));
        minji->send("RC:");
        QCOMPARE(answer(*minji), QByteArray("RV:0"));
        break;
    case Attack::ManyTextsToPhone: {
        // Sent down to the lowest count a client sends at; the others refused.
        minji->send("RC:");
        int refused = 0;
        QByteArray line;
        while ((line = answer(*minji)) == "R:ncount")
            ++refused;
        QCOMPARE(line, QByteArray("RV:-10"));
        QCOMPARE(refused, 2000 - 110);
        break;
    }
    case Attack::WrongPasswords: {
        // The guesses on minji wait their account's growing delay, one at a
        // time: none was accepted, no connection got more than its three
        // answers, and the owner still signs in at once.
        auto owner = signedIn(port, "minji", "minji123");
        QVERIFY(owner);
        int answered = 0;
        for (auto &socket : attackers) {
            const QByteArray answers = socket->readAll().replace("ping\r\n", "");
            QVERIFY2(QByteArray("R:npass\r\nR:npass\r\nR:npass\r\n").startsWith(answers), answers.constData());
            answered += int(answers.count("R:npass"));
        }
        qInfo("%d of 150 guesses answered", answered);
        QVERIFY(answered < 150);
        break;
    }
    case Attack::WebWrongPasswords: {
        // The hashes ran beside the messaging port, not before it: the good
        // client was served while part of the flood still waited for its own.
        int unanswered = 0;
        for (auto &socket : attackers)
            unanswered += socket->bytesAvailable() == 0 ? 1 : 0;
        qInfo("%d of %d forms still unanswered then", unanswered, webFloodRequests);
        QVERIFY(unanswered > 0);
        // The rest wait the account's growing delay; those answered were refused.
        for (auto &socket : attackers) {
            const QByteArray page = socket->readAll();
            if (!page.isEmpty())
                QVERIFY2(page.startsWith("HTTP/1.1 200"), page.left(200).constData());
        }
        auto owner = signedIn(port, "minji", "minji123");
        QVERIFY(owner);
        owner->send("RC:");
        QCOMPARE(answer(*owner), QByteArray("RV:100"));
        break;
    }
    case Attack::LongGroupNames: {
        auto again = signedIn(port, "minji", "minji123");
        QVERIFY(again);
        again->send("GC:");
        const QByteArray groups = answer(*again);
        QVERIFY(groups.startsWith("GR:"));
        QVERIFY2(groups.size() <= 16384, QByteArray::number(groups.size()).constData());
        QVERIFY(groups.contains(QByteArray(8200, 'a')));
        break;
    }
    case Attack::NeverReads: {
        // The server did not grow with the unread answers, and once read, they
        // end long before all of them: it dropped the client.
        const qint64 grown = residentKiB(server.process().processId()) - residentBefore;
        QVERIFY2(grown < 20 * 1024, qPrintable(u"%1 KiB more"_s.arg(grown)));
        QTcpSocket &reader = *attackers.front();
        reader.setReadBufferSize(0);
        qint64 received = 0;
        QDeadlineTimer deadline(60000);
        while (reader.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            reader.waitForReadyRead(100);
            received += reader.readAll().size();
        }
        QCOMPARE(reader.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(received < qint64(neverReadRequests) * 7, qPrintable(QString::number(received)));
        break;
    }
    }
}

void TestDevServerHostile::guessedAccountWaitsGrowingDelays_data()
{
    QTest::addColumn<bool>("web"); // guessing through the recharge page instead of the messaging port
    QTest::newRow("messaging port") << false;
    QTest::newRow("recharge page") << true;
}

// Guesses on one account from addresses of their own: after five wrong
// passwords its checks wait a growing delay (from 1 s, doubled each time),
// whatever the address, while its owner, who signed in before, signs in
// again without waiting for them. The checks already under way when the
// fifth came in end first.
void TestDevServerHostile::guessedAccountWaitsGrowingDelays()
{
    QFETCH(bool, web);
    DevServerProcess server(program);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY(signedIn(server.messagingPort(), "minji", "minji123"));

    constexpr int guesses = 8;
    const FormGrant grant = formGrant(server.httpPort(), u"/zaddpay.asp"_s);
    std::vector<std::unique_ptr<QTcpSocket>> guessers;
    for (int i = 0; i < guesses; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QVERIFY(socket->bind(QHostAddress(u"127.0.0.%1"_s.arg(10 + i)), 0));
        socket->connectToHost(QHostAddress::LocalHost, web ? server.httpPort() : server.messagingPort());
        QVERIFY(socket->waitForConnected(5000));
        const QByteArray guess = "guess" + QByteArray::number(i);
        if (web) {
            const QByteArray form = "UserID=minji&Password=" + guess + "&Count=10&Action=Charge&token=" + grant.token;
            socket->write("POST /zaddpay.asp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.httpPort())
                          + "\r\nCookie: " + grant.cookie
                          + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                          + QByteArray::number(form.size()) + "\r\n\r\n" + form);
        } else {
            socket->write("LO:minji," + guess + "\r\n");
        }
        socket->flush();
        guessers.push_back(std::move(socket));
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<QByteArray> answers(guesses);
    std::vector<qint64> answeredAt;
    std::unique_ptr<QTcpSocket> owner;
    QByteArray ownerAnswer;
    qint64 ownerAt = -1;
    QDeadlineTimer deadline(60000);
    while (int(answeredAt.size()) < guesses && !deadline.hasExpired()) {
        QTest::qWait(5);
        for (int i = 0; i < guesses; ++i) {
            const bool was = answers[i].contains(web ? "</html>" : "\r\n");
            answers[i] += guessers[i]->readAll();
            if (!was && answers[i].contains(web ? "</html>" : "\r\n"))
                answeredAt.push_back(clock.elapsed());
        }
        if (answeredAt.size() >= 5 && !owner) {
            owner = std::make_unique<QTcpSocket>();
            owner->connectToHost(QHostAddress::LocalHost, server.messagingPort());
            QVERIFY(owner->waitForConnected(5000));
            owner->write("LO:minji,minji123\r\n");
        }
        if (owner && ownerAt < 0) {
            ownerAnswer += owner->readAll();
            if (ownerAnswer.contains("\r\n"))
                ownerAt = clock.elapsed();
        }
    }
    QCOMPARE(int(answeredAt.size()), guesses);
    for (const QByteArray &answer : answers)
        QVERIFY2(web ? answer.startsWith("HTTP/1.1 200") && QString::fromUtf8(answer).contains(u"비밀번호가 틀립니다"_s)
                     : answer == "R:npass\r\n",
                 answer.left(200).constData());
    qInfo("answered after %lld, %lld, %lld, %lld, %lld, %lld, %lld, %lld ms; the owner after %lld ms", answeredAt[0],
          answeredAt[1], answeredAt[2], answeredAt[3], answeredAt[4], answeredAt[5], answeredAt[6], answeredAt[7],
          ownerAt);
    QVERIFY2(answeredAt[6] - answeredAt[5] >= 900, qPrintable(QString::number(answeredAt[6] - answeredAt[5])));
    QVERIFY2(answeredAt[7] - answeredAt[6] >= 1900, qPrintable(QString::number(answeredAt[7] - answeredAt[6])));
    QCOMPARE(ownerAnswer, QByteArray("R:ak\r\n"));
    QVERIFY(ownerAt < answeredAt[guesses - 1]);
}

QTEST_GUILESS_MAIN(TestDevServerHostile)
#include "tst_devserverhostile.moc"
