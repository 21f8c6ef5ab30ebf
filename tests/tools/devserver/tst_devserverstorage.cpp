// Where the stand-in keeps its data: the database, its schema and the import
// of an older data file.
#include "DevServerFixture.h"
#include "LineClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Runs one statement on the fixture's database from outside the server.
bool execOn(const QString &file, const QString &sql)
{
    bool ok = false;
    {
        // The connection lives in this inner block so that it and the query are gone before
        // removeDatabase(), which must not be called while a connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"outside"_s);
        db.setDatabaseName(file);
        // A file that cannot be opened and a statement that fails both give false.
        ok = db.open() && QSqlQuery(db).exec(sql);
    }
    QSqlDatabase::removeDatabase(u"outside"_s);
    return ok;
}

} // namespace

class TestDevServerStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataFileImportedOnce();
    void changesSurviveAStop();
    void newerSchemaRefused();
    void olderSchemaMigrated();
    void reservedSendCarriedOutOnceAfterRestart();
};

void TestDevServerStorage::dataFileImportedOnce()
{
    DevServerFixture fixture;
    const QDir dir(fixture.dataFolder());
    QVERIFY(!dir.exists(u"devserver.json"_s));
    QVERIFY(dir.exists(u"devserver.json.imported"_s));
    QVERIFY(dir.exists(u"devserver.sqlite"_s));

    // A data file that turns up again is not read over the database.
    QVERIFY(QFile::copy(dir.filePath(u"devserver.json.imported"_s), dir.filePath(u"devserver.json"_s)));
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        // GD:2 brings no answer of its own, so RV:50 as the next line shows that the server has
        // got past it before the restart.
        alice->send("GD:2");
        alice->send("RC:");
        QCOMPARE(alice->next(), QByteArray("RV:50"));
    }
    fixture.restart();
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("GC:");
    QVERIFY(!alice->next().contains("Work"));
    // The first data file was renamed on import; this one keeps its name because it was left
    // alone.
    QVERIFY(dir.exists(u"devserver.json"_s));
}

void TestDevServerStorage::changesSurviveAStop()
{
    DevServerFixture fixture;
    // 50 at the start plus 200 makes 250, and the 200 texts below bring it back to 50.
    fixture.recharge("alice", "alice-pw", 200);
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        // Many requests at once: each is stored, none lost when the server ends.
        for (int i = 0; i < 200; ++i)
            alice->send("H:502:text " + QByteArray::number(i));
        // Sent last on the same connection, so its answer comes after the 200 texts have been
        // counted.
        alice->send("RC:");
        QCOMPARE(alice->next(), QByteArray("RV:50"));
    }
    fixture.restart();
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:50"));
    QCOMPARE(fixture.dataOnDisk().value(u"phoneInbox").toObject().value(u"01020000003").toArray().size(), 200);
}

void TestDevServerStorage::newerSchemaRefused()
{
    DevServerFixture fixture;
    fixture.stop();
    QVERIFY(execOn(QDir(fixture.dataFolder()).filePath(u"devserver.sqlite"_s),
                   u"UPDATE schema_version SET version = 99"_s));
    // restart() has to throw std::runtime_error: a normal return ends in QFAIL, and an exception
    // of another type is not caught here.
    try {
        fixture.restart();
        QFAIL("a database of a newer schema was opened");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QByteArray(e.what()).contains("newer"), e.what());
    }
}

void TestDevServerStorage::olderSchemaMigrated()
{
    DevServerFixture fixture;
    fixture.stop();
    // As the first version left it: texts for signed-out users were not kept.
    const QString file = QDir(fixture.dataFolder()).filePath(u"devserver.sqlite"_s);
    QVERIFY(execOn(file, u"DROP TABLE waiting_texts"_s));
    QVERIFY(execOn(file, u"DROP TABLE presence"_s));
    // The version goes back along with the tables, since it is what tells the next start that they
    // still have to be made.
    QVERIFY(execOn(file, u"UPDATE schema_version SET version = 1"_s));
    fixture.restart();
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        alice->send("H:501:before the restart");
        alice->send("RC:");
        QCOMPARE(alice->next(), QByteArray("RV:49"));
    }
    // bob signs in only after this second restart, so the text can reach him only from the
    // database.
    fixture.restart();
    auto bob = fixture.signedIn("bob", "bob,pw");
    bob->send("RC:");
    QCOMPARE(bob->next(), QByteArray("RV:5"));
    // The two sides use different numbers: alice writes to bob as 501, and he sees her as 601.
    QCOMPARE(bob->next(), QByteArray("H:601:before the restart"));
    QVERIFY(bob->quietFor(100));
}

void TestDevServerStorage::reservedSendCarriedOutOnceAfterRestart()
{
    DevServerFixture fixture;
    fixture.setClock(QDateTime(QDate(2030, 5, 1), QTime(9, 0)));
    {
        auto alice = fixture.signedIn("alice", "alice-pw");
        alice->send("PP:0,502:2030,5,1,10,0:meeting");
        QCOMPARE(alice->next(), QByteArray("R:ak"));
    }
    // Reads the disk anew on each call, so later checks see what the server has stored meanwhile.
    const auto inbox = [&] {
        return fixture.dataOnDisk().value(u"phoneInbox").toObject().value(u"01020000003").toArray();
    };
    // The reservation is still open here, so the text sent below comes from what the database
    // kept.
    fixture.restart();
    QTest::qWait(1500);
    QVERIFY(inbox().isEmpty()); // not yet due
    // One minute past the due time of 10:00.
    fixture.setClock(QDateTime(QDate(2030, 5, 1), QTime(10, 1)));
    QTRY_COMPARE(inbox().size(), 1);
    QCOMPARE(inbox().at(0).toObject().value(u"text").toString(), u"meeting"_s);
    fixture.restart();
    QTest::qWait(2500); // several looks at the reserved sends
    // That the text has gone out must be on disk too, or a later start could send it again.
    QCOMPARE(inbox().size(), 1);
}

QTEST_GUILESS_MAIN(TestDevServerStorage)
#include "tst_devserverstorage.moc"
