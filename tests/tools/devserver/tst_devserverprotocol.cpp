// The stand-in's answers on the messaging port, seen from a client that
// writes and expects literal lines.
#include "DevServerFixture.h"
#include "LineClient.h"

#include "common/Cp949.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Encodes a UTF-16 literal to code page 949 bytes, so expected lines with Korean names compare
// byte for byte with what the port sends. Plain ASCII expectations don't need it.
QByteArray cp(const char16_t *text)
{
    return Cp949::encode(QStringView(text));
}

} // namespace

// QTest runs the private slots as tests and pairs each slot ending in _data with the test of the
// same name. Each test but demoDataOnFirstStart builds its own DevServerFixture, so counts, keys
// and lists start afresh: alice at 50, bob at 5, bob being key 501 in alice's list and alice 601
// in bob's. Many tests send "RC:" as a barrier: once its RV answer arrives, the lines sent earlier
// on that connection have been handled, and any answer they caused would have come first.
class TestDevServerProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signIn_data();
    void signIn();
    void signInDeliversListsAndCount();
    void requestsBeforeSignInGetNoAnswer();
    void pingsAtTheInterval();
    void signOutEndsTheConnection();
    void secondSignInShutsOutTheFirst();
    void messageReachesSignedInUser();
    void textsWaitForTheNextSignIn();
    void keptTextsAllArriveInOrder_data();
    void keptTextsAllArriveInOrder();
    void messageToPhoneIsKeptInItsInbox();
    void groupSendNow();
    void groupSendReserved();
    void groupSendReservedAtOnce_data();
    void groupSendReservedAtOnce();
    void contactAddition_data();
    void contactAddition();
    void addedContactIsListed();
    void confirmationReachesThePhone();
    void movedContactIsListedLast();
    void listChangesAreKept();
    void refusedOrMalformedLinesChangeNothing_data();
    void refusedOrMalformedLinesChangeNothing();
    void groupSendCoveredByTheCount();
    void textsStopAtTheLowestCount();
    void longLines_data();
    void longLines();
    void demoDataOnFirstStart();
};

void TestDevServerProtocol::signIn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("accepted") << QByteArray("LO:alice,alice-pw") << QByteArray("R:ak");
    QTest::newRow("wrong password") << QByteArray("LO:alice,alice-px") << QByteArray("R:npass");
    QTest::newRow("no such user") << QByteArray("LO:carol,alice-pw") << QByteArray("R:nus");
    // The password itself is "bob,pw", so only the first comma may split the line; cutting at each
    // comma would lose ",pw" and fail the sign-in.
    QTest::newRow("comma in password") << QByteArray("LO:bob,bob,pw") << QByteArray("R:ak");
    // Without a comma the line is answered as an unknown user, even though alice exists; npass
    // needs a password field that doesn't match.
    QTest::newRow("no password field") << QByteArray("LO:alice") << QByteArray("R:nus");
    QTest::newRow("empty") << QByteArray("LO:") << QByteArray("R:nus");
}

void TestDevServerProtocol::signIn()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    DevServerFixture fixture;
    LineClient client(fixture.port());
    client.send(line);
    QCOMPARE(client.next(), answer);
}

void TestDevServerProtocol::signInDeliversListsAndCount()
{
    DevServerFixture fixture;
    LineClient client(fixture.port());
    client.send("LO:alice,alice-pw");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("GC:");
    // Each group is its number and name, closed by a slash, so the list ends in a slash as well.
    QCOMPARE(client.next(), "GR:1," + cp(u"가족") + "/2,Work/");
    client.send("AC:");
    // A contact is group, name, phone number, virtual number, key and a flag, closed by a slash.
    // Mom has no virtual number, which leaves an empty field between two commas; the field must
    // stay or the key would shift into its place.
    QCOMPARE(client.next(), "AC:1," + cp(u"밥") + ",01020000002,05070000001,501,0/0,Mom,01020000003,,502,1/");
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:50"));

    LineClient empty(fixture.port());
    empty.send("LO:bob,bob,pw");
    QCOMPARE(empty.next(), QByteArray("R:ak"));
    empty.send("GC:");
    // An account without groups still gets an answer, with nothing after the prefix, so a client
    // waiting for the list isn't left hanging.
    QCOMPARE(empty.next(), QByteArray("GR:"));
}

void TestDevServerProtocol::requestsBeforeSignInGetNoAnswer()
{
    DevServerFixture fixture;
    LineClient client(fixture.port());
    client.send("GC:");
    client.send("RC:");
    client.send("GA:Sneaky");
    client.send("LO:alice,wrong");
    // This must be the first line to arrive: an answer to any of the three requests above would be
    // read here in place of npass.
    QCOMPARE(client.next(), QByteArray("R:npass"));
    client.send("RC:");
    // A failed sign-in leaves the connection open but still unable to ask for anything.
    QVERIFY(client.quietFor(300));

    client.send("LO:alice,alice-pw");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("GC:");
    // The two groups alone show that the earlier GA line was dropped, not held back and carried
    // out after the sign-in.
    QCOMPARE(client.next(), "GR:1," + cp(u"가족") + "/2,Work/");
}

// The client doesn't sign in, so pings start with the connection itself. The second ping, after a
// pong, shows that they repeat and that an answered ping keeps the connection.
void TestDevServerProtocol::pingsAtTheInterval()
{
    DevServerFixture fixture(100);
    LineClient client(fixture.port());
    QCOMPARE(client.next(2000), QByteArray("ping"));
    client.send("pong");
    QCOMPARE(client.next(2000), QByteArray("ping"));
    QVERIFY(client.isConnected());
}

void TestDevServerProtocol::signOutEndsTheConnection()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("LX:");
    QVERIFY(alice->waitDisconnected());

    // Signed out, alice's texts wait for her next sign-in.
    auto bob = fixture.signedIn("bob", "bob,pw");
    bob->send("H:601:still there?");
    bob->send("RC:");
    // One text was charged, 5 to 4, though alice is offline. The answer also proves the text was
    // handled before the data file is read below.
    QCOMPARE(bob->next(), QByteArray("RV:4"));
    // The inbox for alice's phone number stays empty: a text to a user of the service is kept for
    // her account, not passed to the phone.
    QVERIFY(fixture.dataOnDisk().value(u"phoneInbox").toObject().value(u"01020000001").toArray().isEmpty());
}

void TestDevServerProtocol::textsWaitForTheNextSignIn()
{
    DevServerFixture fixture;
    auto bob = fixture.signedIn("bob", "bob,pw");
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:5"));
    bob->send("H:601:first");
    bob->send("H:601:second{}line");
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:3")); // both texts handled

    // After the lists and the count: the announcement, then the texts, oldest first.
    auto alice = fixture.signedIn("alice", "alice-pw");
    // Signing in alone releases nothing. Kept texts wait for the count request, so they can't land
    // among the list answers a client is still reading.
    QVERIFY(alice->quietFor(200));
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:50"));
    // Both sides have now asked for their count, so each is told of the other, by the key the
    // receiver has in the own list: 501 for alice, 601 for bob.
    QCOMPARE(alice->next(), QByteArray("active:501"));
    QCOMPARE(alice->next(), QByteArray("H:501:first"));
    // A line break travels as {} from the client and as <br> to the client; in the data file it is
    // a newline.
    QCOMPARE(alice->next(), QByteArray("H:501:second<br>line"));
    QCOMPARE(bob->next(), QByteArray("active:601"));

    // Delivered once; a later count is only the count.
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:50"));
    QVERIFY(alice->quietFor(200));
    QVERIFY(bob->quietFor(0));

    // Signed in again: announced again, nothing kept.
    alice->send("LX:");
    QVERIFY(alice->waitDisconnected());
    auto again = fixture.signedIn("alice", "alice-pw");
    again->send("RC:");
    QCOMPARE(again->next(), QByteArray("RV:50"));
    QCOMPARE(again->next(), QByteArray("active:501"));
    QVERIFY(again->quietFor(200));
    // Bob is told again because alice came back. Her signing out in between sent him nothing, or
    // that line would be read here first.
    QCOMPARE(bob->next(), QByteArray("active:601"));
}

void TestDevServerProtocol::keptTextsAllArriveInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    // Together far more than the output a client may leave unread.
    QTest::newRow("600 of 2 KB") << 600 << 2048;
    // With the "H:501:" prefix such a line is 16006 bytes, close under the 16384 that longLines
    // shows to be the limit.
    QTest::newRow("80 of 16 KB") << 80 << 16000;
    QTest::newRow("1000 of 80 bytes") << 1000 << 80;
}

void TestDevServerProtocol::keptTextsAllArriveInOrder()
{
    QFETCH(int, count);
    QFETCH(int, size);
    DevServerFixture fixture;
    // Each text costs one, so alice needs count more than her 50; after sending them all she must
    // be back at exactly 50.
    fixture.recharge("alice", "alice-pw", count);
    // Starts each text with its index and pads it to exactly size bytes: for size 80, text 7 is "7
    // " and 78 times x. A lost, repeated, cut or swapped text then fails the comparison at its own
    // place.
    const auto text = [size](int i) {
        const QByteArray head = QByteArray::number(i) + ' ';
        return head + QByteArray(size - head.size(), 'x');
    };
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        for (int i = 0; i < count; ++i)
            alice->send("H:501:" + text(i));
        alice->send("RC:");
        // The long wait covers the handling of all the texts queued ahead of this request.
        QCOMPARE(alice->next(30000), QByteArray("RV:50"));
    }
    fixture.restart(); // kept in storage, not only in memory

    auto bob = fixture.signedIn("bob", "bob,pw");
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:5"));
    for (int i = 0; i < count; ++i)
        QCOMPARE(bob->next(), "H:601:" + text(i));
    // Reading a large backlog must not cost bob the connection, although the server had far more
    // to write than he had read.
    QVERIFY(bob->isConnected());
    bob->send("LX:");
    // Bob leaves by LX and the server is waited for before the restart, so the check that follows
    // concerns texts he has fully received.
    QVERIFY(bob->waitDisconnected());

    // Delivered once: removed from storage too.
    fixture.restart();
    auto again = fixture.signedIn("bob", "bob,pw");
    again->send("RC:");
    QCOMPARE(again->next(), QByteArray("RV:5"));
    QVERIFY(again->quietFor(200));
}

void TestDevServerProtocol::secondSignInShutsOutTheFirst()
{
    DevServerFixture fixture;
    auto first = fixture.signedIn("alice", "alice-pw");
    auto second = fixture.signedIn("alice", "alice-pw");
    // The older connection is told "close" and answers with LY, after which the server ends it.
    // The newer one is in force meanwhile.
    QCOMPARE(first->next(), QByteArray("close"));
    first->send("LY:");
    QVERIFY(first->waitDisconnected());

    // Texts for alice now go to the new connection.
    auto bob = fixture.signedIn("bob", "bob,pw");
    bob->send("H:601:hi");
    QCOMPARE(second->next(), QByteArray("H:501:hi"));
}

void TestDevServerProtocol::messageReachesSignedInUser()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    auto bob = fixture.signedIn("bob", "bob,pw");
    // The text ends in ":)" to show that a colon after the key belongs to the text; splitting at
    // every colon would lose the end.
    alice->send("H:501:" + cp(u"안녕{}잘 지내?") + ":)");
    QCOMPARE(bob->next(), "H:601:" + cp(u"안녕<br>잘 지내?") + ":)");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:49"));

    // A key that is not one of the sender's contacts goes nowhere and costs nothing.
    alice->send("H:601:lost");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:49"));
    // Bob hasn't asked for his count, so no "active:" line is due to him either, and silence is
    // the right result.
    QVERIFY(bob->quietFor(200));
}

void TestDevServerProtocol::messageToPhoneIsKeptInItsInbox()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("H:502:" + cp(u"엄마{}저녁 먹어요"));
    alice->send("H:501:bob is away"); // bob is not signed in: kept for him, not for his phone
    alice->send("RC:");
    // Both texts are charged, 50 to 48, whether they end in a phone's inbox or wait for an
    // account. The answer also makes it right to read the data file now.
    QCOMPARE(alice->next(), QByteArray("RV:48"));

    const QJsonObject inbox = fixture.dataOnDisk().value(u"phoneInbox").toObject();
    const QJsonObject toMom = inbox.value(u"01020000003").toArray().at(0).toObject();
    QCOMPARE(toMom.value(u"text").toString(), u"엄마\n저녁 먹어요"_s);
    QCOMPARE(toMom.value(u"userid").toString(), u"alice"_s);
    QVERIFY(inbox.value(u"01020000002").toArray().isEmpty());
}

void TestDevServerProtocol::groupSendNow()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    auto bob = fixture.signedIn("bob", "bob,pw");
    // The first field isn't a recipient: the charge below is 3, from 50 to 47, for bob, Mom and
    // the bare number. Keys and phone numbers may be mixed in one list.
    alice->send("PS:01020000001,501,502,01020000009:hello{}all");
    QCOMPARE(alice->next(), QByteArray("R:ak"));
    // The same text takes two ways: bob is signed in and gets an ordinary H line under his own key
    // for alice, while Mom and the bare number get it in their phone inboxes.
    QCOMPARE(bob->next(), QByteArray("H:601:hello<br>all"));
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:47"));
    const QJsonObject inbox = fixture.dataOnDisk().value(u"phoneInbox").toObject();
    QCOMPARE(inbox.value(u"01020000003").toArray().size(), 1);
    QCOMPARE(inbox.value(u"01020000009").toArray().size(), 1);
}

void TestDevServerProtocol::groupSendReserved()
{
    DevServerFixture fixture;
    // One second before 14:04, so the reserved minute 14:05 is still ahead and the send has to
    // wait.
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 3, 59)));
    auto alice = fixture.signedIn("alice", "alice-pw");
    auto bob = fixture.signedIn("bob", "bob,pw");
    alice->send("PP:0,501,01020000009:2026,3,7,14,05:later{}on");
    QCOMPARE(alice->next(), QByteArray("R:ak"));
    // Charged at acceptance, one per recipient.
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:48"));
    QVERIFY(bob->quietFor(1500)); // the clock has not reached the time

    // Reads the data file anew at each call, so the checks see what has been saved at that moment.
    // Alice's account is the first in the array.
    const auto reservedOnDisk = [&fixture] {
        return fixture.dataOnDisk().value(u"accounts").toArray().at(0).toObject().value(u"reservedSends").toArray();
    };
    QCOMPARE(reservedOnDisk().size(), 1);
    const QJsonObject waiting = reservedOnDisk().at(0).toObject();
    // The time is stored as the client wrote it, "05" included, not rewritten from a parsed date.
    QCOMPARE(waiting.value(u"time").toString(), u"2026,3,7,14,05"_s);
    QCOMPARE(waiting.value(u"recipients").toArray(), QJsonArray({u"501"_s, u"01020000009"_s}));
    QCOMPARE(waiting.value(u"text").toString(), u"later\non"_s);
    // An empty sentAt marks a send still waiting. Filling it in, rather than removing the entry,
    // is what the checks after the clock moves rely on.
    QCOMPARE(waiting.value(u"sentAt").toString(), QString());

    // Moving the clock to the very start of the minute is enough; the time counts as reached at
    // 14:05:00. The server notices by itself, so the next line allows up to 3 seconds.
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 5)));
    QCOMPARE(bob->next(3000), QByteArray("H:601:later<br>on"));
    QCOMPARE(reservedOnDisk().at(0).toObject().value(u"sentAt").toString(), u"2026-03-07T14:05:00"_s);
    const QJsonObject inbox = fixture.dataOnDisk().value(u"phoneInbox").toObject();
    QCOMPARE(inbox.value(u"01020000009").toArray().at(0).toObject().value(u"text").toString(), u"later\non"_s);

    // Carried out once only, and charged nothing more.
    QVERIFY(bob->quietFor(1500));
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:48"));
}

// With the clock at 14:03:30, "this minute" means 14:03:00 and has already passed. Times that
// can't be read, such as 30 February or an empty minute, are treated like past ones: the text goes
// out at once instead of being refused or waiting for a time that won't come.
void TestDevServerProtocol::groupSendReservedAtOnce_data()
{
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("past") << QByteArray("2026,3,7,14,2");
    QTest::newRow("this minute") << QByteArray("2026,3,7,14,3");
    QTest::newRow("no such date") << QByteArray("2026,2,30,14,5");
    QTest::newRow("empty minute") << QByteArray("2026,3,7,14,");
    QTest::newRow("not a time") << QByteArray("soon");
}

void TestDevServerProtocol::groupSendReservedAtOnce()
{
    QFETCH(QByteArray, time);
    DevServerFixture fixture;
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 3, 30)));
    auto alice = fixture.signedIn("alice", "alice-pw");
    auto bob = fixture.signedIn("bob", "bob,pw");
    alice->send("PP:0,501:" + time + ":now");
    QCOMPARE(alice->next(), QByteArray("R:ak"));
    // The wait is 500 ms, against the 3 seconds groupSendReserved allows a text that had to wait
    // for its time.
    QCOMPARE(bob->next(500), QByteArray("H:601:now"));
}

// Each row is a dialogue: answers[i] must follow lines[i]. The number decides the path:
// 01030000099 is added at once as key 700, while 01030000010 is first answered with P:10 and a
// virtual number, which the UK line must repeat.
void TestDevServerProtocol::contactAddition_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::newRow("registered at once") << QList<QByteArray>{"UN:82,01030000099,Kim"} << QList<QByteArray>{"P:0,700"};
    QTest::newRow("confirmed with the virtual number")
        << QList<QByteArray>{"UN:82,01030000010,Lee", "UK:01030000010,05070000007"}
        << QList<QByteArray>{"P:10,05070000007", "P:0,700"};
    QTest::newRow("wrong virtual number") << QList<QByteArray>{"UN:82,01030000010,Lee", "UK:01030000010,05070000099"}
                                          << QList<QByteArray>{"P:10,05070000007", "P:21"};
    // The number pair is right, but no UN line came before it, so it is refused just like a wrong
    // virtual number.
    QTest::newRow("confirmation without a request")
        << QList<QByteArray>{"UK:01030000010,05070000007"} << QList<QByteArray>{"P:21"};
    QTest::newRow("restricted number") << QList<QByteArray>{"UN:82,01030000011,Park"} << QList<QByteArray>{"P:11"};
    QTest::newRow("over the limit") << QList<QByteArray>{"UN:82,01030000012,Choi"} << QList<QByteArray>{"P:12"};
    QTest::newRow("no nation code") << QList<QByteArray>{"UN:,01030000099,Kim"} << QList<QByteArray>{"P:20"};
    QTest::newRow("not a mobile number") << QList<QByteArray>{"UN:82,0203000009,Kim"} << QList<QByteArray>{"P:20"};
}

void TestDevServerProtocol::contactAddition()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, answers);
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        alice->send(lines[i]);
        QCOMPARE(alice->next(), answers[i]);
    }
}

void TestDevServerProtocol::addedContactIsListed()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("UN:82,01030000099," + cp(u"김철수"));
    QCOMPARE(alice->next(), QByteArray("P:0,700"));

    // A second connection signs in to show that the addition belongs to the account, not to the
    // connection that made it.
    LineClient again(fixture.port());
    again.send("LO:alice,alice-pw");
    QCOMPARE(again.next(), QByteArray("R:ak"));
    again.send("AC:");
    // The new contact comes last, in group 0, with key 700 and the virtual number it was given.
    QCOMPARE(again.next(), "AC:1," + cp(u"밥") + ",01020000002,05070000001,501,0/0,Mom,01020000003,,502,1/0,"
                               + cp(u"김철수") + ",01030000099,05070000007,700,0/");
}

void TestDevServerProtocol::confirmationReachesThePhone()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("UN:82,01030000010,Lee");
    QCOMPARE(alice->next(), QByteArray("P:10,05070000007"));
    const QJsonArray inbox = fixture.dataOnDisk().value(u"phoneInbox").toObject().value(u"01030000010").toArray();
    QCOMPARE(inbox.size(), 1);
    const QJsonObject message = inbox.at(0).toObject();
    QCOMPARE(message.value(u"userid").toString(), u"alice"_s);
    // The text to the phone must hold the same virtual number as the P:10 answer, since that is
    // the number the confirmation has to give.
    QVERIFY(message.value(u"text").toString().contains(u"05070000007"_s));
    alice->send("UK:01030000010,05070000007");
    QCOMPARE(alice->next(), QByteArray("P:0,700"));
    alice->send("AC:");
    // Until the confirmation, nothing was listed; now Lee stands last in group 0, as a contact
    // added at once would.
    QCOMPARE(alice->next(), "AC:1," + cp(u"밥")
                                + ",01020000002,05070000001,501,0/0,Mom,01020000003,,502,1/0,Lee,"
                                  "01030000010,05070000007,700,0/");
}

void TestDevServerProtocol::movedContactIsListedLast()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("GS:2,502");
    alice->send("GS:2,501");
    alice->send("AC:");
    // Bob was listed before Mom at the start. Moving Mom and then bob into group 2 puts bob after
    // her, so the order follows the moves, not the keys or the first order.
    QCOMPARE(alice->next(), "AC:2,Mom,01020000003,,502,1/2," + cp(u"밥") + ",01020000002,05070000001,501,0/");
}

void TestDevServerProtocol::listChangesAreKept()
{
    DevServerFixture fixture;
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        alice->send("GA:" + cp(u"새 그룹"));
        QCOMPARE(alice->next(), QByteArray("GG:3"));
        alice->send("GA:a/b");
        QCOMPARE(alice->next(), QByteArray("R:nfield"));
        alice->send("GM:2,Team");
        alice->send("GS:3,502");
        alice->send("UM:501,01020000022,Bobby");
        alice->send("GD:1");
        alice->send("GS:9,501"); // no such group: nothing moves
        alice->send("UD:999");
        alice->send("RC:");
        // The count must be the next line: the changes above that succeed send no answer, and
        // neither do the two that name an unknown group or contact.
        QCOMPARE(alice->next(), QByteArray("RV:50"));
        QVERIFY(alice->quietFor(100));
    }
    const QByteArray groups = "GR:2,Team/3," + cp(u"새 그룹") + "/";
    // Bob's group 1 was deleted, so he falls back to group 0 instead of being lost. He keeps key
    // 501 and his virtual number under the new name and phone number.
    const QByteArray contacts = "AC:0,Bobby,01020000022,05070000001,501,0/3,Mom,01020000003,,502,1/";
    for (int run = 0; run < 2; ++run) {
        LineClient client(fixture.port());
        client.send("LO:alice,alice-pw");
        QCOMPARE(client.next(), QByteArray("R:ak"));
        client.send("GC:");
        QCOMPARE(client.next(), groups);
        client.send("AC:");
        QCOMPARE(client.next(), contacts);
        fixture.restart(); // the second run reads the data file again
    }

    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("UD:501");
    alice->send("AC:");
    LineClient client(fixture.port());
    client.send("LO:alice,alice-pw");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("AC:");
    // Mom alone is left, still in group 3 with key 502; deleting a contact doesn't renumber or
    // move the others.
    QCOMPARE(client.next(), QByteArray("AC:3,Mom,01020000003,,502,1/"));
}

void TestDevServerProtocol::refusedOrMalformedLinesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    // An empty answer marks a line the server must pass over in silence; the test then goes
    // straight on to the lists.
    const QByteArray none;
    QTest::newRow("rename with a bad number") << QByteArray("GM:x,Team") << none;
    QTest::newRow("delete without a number") << QByteArray("GD:") << none;
    QTest::newRow("number out of range") << QByteArray("GD:99999999999") << none;
    QTest::newRow("move without a key") << QByteArray("GS:1") << none;
    QTest::newRow("move with a bad number") << QByteArray("GS:abc,501") << none;
    QTest::newRow("message without key") << QByteArray("H:") << none;
    QTest::newRow("group send without recipients") << QByteArray("PS:") << none;
    QTest::newRow("reserved send without recipients") << QByteArray("PP:0") << none;
    QTest::newRow("group name not code page 949") << QByteArray("GA:\xff\xfe") << none;
    QTest::newRow("change without fields") << QByteArray("UM:") << QByteArray("R:nfield");
    QTest::newRow("bare colon") << QByteArray(":") << none;
    // The length is given because the data starts with a zero byte, at which the constructor would
    // otherwise stop and leave an empty line.
    QTest::newRow("binary") << QByteArray("\x00\x01:\x02\x80", 5) << none;
    QTest::newRow("server words") << QByteArray("R:ak") << none;
    QTest::newRow("capital command") << QByteArray("Gc:") << none;
    QTest::newRow("empty line") << QByteArray() << none;
    QTest::newRow("addition without fields") << QByteArray("UN:") << QByteArray("P:20");
    QTest::newRow("confirmation without fields") << QByteArray("UK:") << QByteArray("P:21");
    // List separators in a name would break the lists for every later sign-in.
    QTest::newRow("group name with /") << QByteArray("GA:a/b") << QByteArray("R:nfield");
    QTest::newRow("group name with ,") << QByteArray("GA:a,b") << QByteArray("R:nfield");
    QTest::newRow("group renamed with /") << QByteArray("GM:2,a/b") << QByteArray("R:nfield");
    QTest::newRow("nickname with ,") << QByteArray("UN:82,01020000009,Kim,Lee") << QByteArray("P:22");
    QTest::newRow("nickname with /") << QByteArray("UN:82,01020000009,Kim/Lee") << QByteArray("P:22");
    QTest::newRow("nickname changed with /") << QByteArray("UM:501,01020000002,a/b") << QByteArray("R:nfield");
    QTest::newRow("number changed with ,") << QByteArray("UM:501,0102,0000002,Bob") << QByteArray("R:nfield");
    // A contact's number is a mobile number, as for an addition.
    QTest::newRow("number changed to letters") << QByteArray("UM:501,abc,Bob") << QByteArray("R:nfield");
    QTest::newRow("number changed to a placeholder") << QByteArray("UM:501,010%2,Bob") << QByteArray("R:nfield");
    QTest::newRow("number changed to a landline") << QByteArray("UM:501,0212345678,Bob") << QByteArray("R:nfield");
    QTest::newRow("number changed to nothing") << QByteArray("UM:501,,Bob") << QByteArray("R:nfield");
    // Lists and texts that would no longer fit in the line a client reads.
    QTest::newRow("group name past the line") << "GA:" + QByteArray(16370, 'a') << QByteArray("R:nlong");
    // This line is exactly 16384 bytes, so it is read as a whole and the refusal comes from the
    // length of the resulting list, not from the limit on incoming lines.
    QTest::newRow("group renamed past the line") << "GM:2," + QByteArray(16379, 'a') << QByteArray("R:nlong");
    QTest::newRow("nickname past the line") << "UN:82,01020000009," + QByteArray(16300, 'a') << QByteArray("P:22");
    QTest::newRow("nickname changed past the line")
        << "UM:502,01020000003," + QByteArray(16340, 'a') << QByteArray("R:nlong");
    // 8000 pairs of {} are 16000 bytes and fit when sent, but each grows to the four bytes of
    // <br>, 32000 in all, when delivered. The length has to be checked in its delivered form.
    QByteArray breaks;
    for (int i = 0; i < 8000; ++i)
        breaks += "{}";
    QTest::newRow("text past the line once delivered") << "H:501:" + breaks << QByteArray("R:nlong");
    QTest::newRow("group send past the line once delivered") << "PS:0,501:" + breaks << QByteArray("R:nlong");
}

void TestDevServerProtocol::refusedOrMalformedLinesChangeNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send(line);
    if (!answer.isEmpty())
        QCOMPARE(alice->next(), answer);
    // Reads back groups, contacts and count, so a change to any of them shows. An answer to a line
    // meant to get none would turn up here in place of the group list, and a closed connection
    // would fail as well.
    alice->send("GC:");
    QCOMPARE(alice->next(), "GR:1," + cp(u"가족") + "/2,Work/");
    alice->send("AC:");
    QCOMPARE(alice->next(), "AC:1," + cp(u"밥") + ",01020000002,05070000001,501,0/0,Mom,01020000003,,502,1/");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:50"));
}

void TestDevServerProtocol::groupSendCoveredByTheCount()
{
    DevServerFixture fixture;
    auto bob = fixture.signedIn("bob", "bob,pw");
    // Bob's count of 5 covers the first five of eight recipients.
    bob->send("PS:0,01030000001,01030000002,01030000003,01030000004,01030000005,01030000006,01030000007,"
              "01030000008:hi");
    // A send covered in part is still accepted: five recipients are served, the last three are
    // dropped without a word.
    QCOMPARE(bob->next(), QByteArray("R:ak"));
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:0"));
    const QJsonObject inbox = fixture.dataOnDisk().value(u"phoneInbox").toObject();
    // QJsonObject::keys() returns sorted keys, so the list can be compared directly.
    QCOMPARE(inbox.keys(),
             QStringList({u"01030000001"_s, u"01030000002"_s, u"01030000003"_s, u"01030000004"_s, u"01030000005"_s}));
    // Nothing left to cover: refused, not charged.
    bob->send("PP:0,01030000006:2030,1,1,10,0:later");
    // Group sends stop at 0, unlike single texts, which may take the count down to -10 as
    // textsStopAtTheLowestCount shows.
    QCOMPARE(bob->next(), QByteArray("R:ncount"));
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:0"));
}

// A client sends while its count is above -10; a client that sends on anyway
// is refused there and charged no further.
void TestDevServerProtocol::textsStopAtTheLowestCount()
{
    DevServerFixture fixture;
    auto bob = fixture.signedIn("bob", "bob,pw");
    for (int i = 0; i < 20; ++i)
        bob->send("H:601:text " + QByteArray::number(i));
    bob->send("RC:");
    // From 5 down to -10 there is room for 15 texts, so 5 of the 20 are refused, each with its own
    // answer ahead of the count.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(bob->next(), QByteArray("R:ncount"));
    QCOMPARE(bob->next(), QByteArray("RV:-10"));
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:50"));
    QCOMPARE(alice->next(), QByteArray("active:501"));
    // Texts 0 to 14 were kept for alice; the refused 15 to 19 must not follow.
    for (int i = 0; i < 15; ++i)
        QCOMPARE(alice->next(), "H:501:text " + QByteArray::number(i));
    QVERIFY(alice->quietFor(200));
}

void TestDevServerProtocol::longLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("kept");
    // The limit of 16384 is for the line's content; the closing CR LF isn't counted.
    QTest::newRow("16384 bytes") << QByteArray(16384, 'x') + "\r\n" << true;
    QTest::newRow("16385 bytes") << QByteArray(16385, 'x') + "\r\n" << false;
    // The connection must end as soon as the limit is passed, without waiting for a line end, or a
    // client could make the server hold ever more input.
    QTest::newRow("16385 bytes, no line end yet") << QByteArray(16385, 'x') << false;
    // Only CR and LF together end a line, so this is one line of 24002 bytes. If either ended a
    // line alone, the three parts of 8000 would fit and the connection would stay.
    QTest::newRow("lone CR and LF stay in the line")
        << QByteArray(8000, 'x') + "\r" + QByteArray(8000, 'y') + "\n" + QByteArray(8000, 'z') + "\r\n"
        << false;
}

void TestDevServerProtocol::longLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, kept);
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    // Sent as it stands, since the rows bring their own line ends or leave them out on purpose.
    alice->sendRaw(bytes);
    if (kept) {
        alice->send("RC:");
        // The line of x is no known command and gets no answer, so the count comes next, on a
        // connection that is still open.
        QCOMPARE(alice->next(), QByteArray("RV:50"));
    } else {
        QVERIFY(alice->waitDisconnected());
    }
}

void TestDevServerProtocol::demoDataOnFirstStart()
{
    QTemporaryDir dir;
    devserver::DevServerOptions options;
    // Port 0 lets the system pick a free port, so tests don't clash with a running server;
    // messagingPort() then gives the real one.
    options.messagingPort = 0;
    options.httpPort = 0;
    // The folder doesn't exist yet inside the temporary one, which is what makes this a first
    // start. The temporary folder is declared before the server and so outlives it.
    options.dataFolder = dir.filePath(u"new"_s);
    devserver::DevServer server(options);
    server.start();

    LineClient minji(server.messagingPort());
    minji.send("LO:minji,minji123");
    QCOMPARE(minji.next(), QByteArray("R:ak"));
    minji.send("AC:");
    // The two demo accounts list each other by phone number, so they can write to each other
    // without any setup.
    QVERIFY(minji.next().contains(",01033334444,")); // junho

    LineClient junho(server.messagingPort());
    junho.send("LO:junho,junho123");
    QCOMPARE(junho.next(), QByteArray("R:ak"));
    junho.send("AC:");
    QVERIFY(junho.next().contains(",01011112222,")); // minji

    QFile manifest(dir.filePath(u"new/update/filelist.txt"_s));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // The update list must be there from the first start too, with its CR LF; it is compared as
    // raw bytes for that reason.
    QCOMPARE(manifest.readAll(), QByteArray("1.0.1.2,\r\n"));
}

// Runs the tests under QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerProtocol)
#include "tst_devserverprotocol.moc"
