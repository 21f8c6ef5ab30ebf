/*
 * Runs the SQLite history store against real database files and checks what it keeps, finds,
 * prunes and refuses. The test methods build rows with entry(), put them in through add(), and
 * mostly compare what comes back by text alone through texts(). The program has two roles:
 * normally it runs the test class, but with --write-until-killed and a path it becomes the writer
 * process that the crash test starts and kills. One temporary folder lasts for the whole run, so
 * tests must not share a database name in it.
 */
#include "client/history/SqliteHistoryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray minji = "minji";
// A user port with code page 949 bytes, so keys are compared as bytes.
const QByteArray kimKey = QByteArray("ab\xB1\xE8", 4);
// A fixed UTC time, so that the retention limits and the times read back do not depend on the day
// or time zone of the run.
const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
// Passed to open() as the cut-off. The entries stored here are all later than this, so opening
// with it prunes none of them.
const QDateTime longAgo(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// The id is only a placeholder. Tests that need an id take it from an entry read back from the
// store.
HistoryEntry entry(const QString &text, const QDateTime &time = t0, const QByteArray &contact = kimKey,
                   const QByteArray &userid = minji)
{
    return HistoryEntry{0, userid, contact, u"김철수"_s, false, u"김철수"_s, time, text};
}

QStringList texts(const QList<HistoryEntry> &entries)
{
    QStringList found;
    for (const HistoryEntry &e : entries)
        found.append(e.text);
    return found;
}

// Returns 0 when the file cannot be examined, which no expected mode equals, so a missing file
// fails the comparison. The mask drops the file type bits.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// The child side of the crash test: writes entries until it is killed,
// telling the parent each one that was committed.
int writeUntilKilled(const QString &path)
{
    SqliteHistoryStore store(path);
    if (!store.open(longAgo))
        return 1;
    for (int n = 0;; ++n) {
        // The text depends on n alone, so the parent can rebuild it for comparison. Entry 0
        // repeats the first syllable 200 times, and entry 101 repeats the second, because 101 %
        // 100 is 1.
        HistoryEntry e = entry(u"항목 %1 "_s.arg(n) + QString(200, QChar(u'가' + n % 100)), t0.addSecs(n));
        e.outgoing = n % 2 == 0;
        if (!store.add(e))
            return 1;
        // Printed only after add() has succeeded, so a number the parent reads stands for a
        // committed entry.
        std::printf("%d\n", n);
        // Output to a pipe is buffered in blocks. Without the flush, numbers of committed entries
        // would be lost in the kill and the parent's count would be too low.
        std::fflush(stdout);
    }
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function. The variable moves HistoryStore::defaultPath()
    // into the temporary folder.
    void init()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    void createsOwnerOnlyFilesInDataFolder()
    {
        // A permissive umask must not leak into the history's modes.
        const mode_t previous = ::umask(022);
        const QString path = HistoryStore::defaultPath();
        QCOMPARE(path, m_data.path() + u"/Brastovel/history.sqlite"_s);
        SqliteHistoryStore store(path);
        QVERIFY(store.open(longAgo));
        QVERIFY(store.add(entry(u"안녕"_s)));
        ::umask(previous);

        // Under umask 022 ordinary creation gives 0755 folders and 0644 files, so the narrower
        // modes must come from the store.
        QCOMPARE(modeOf(m_data.path() + u"/Brastovel"_s), mode_t(0700));
        // The store is still open here. SQLite normally deletes the -wal and -shm files when the
        // last connection closes.
        for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s}) {
            QVERIFY2(QFile::exists(path + suffix), qPrintable(suffix));
            QCOMPARE(modeOf(path + suffix), mode_t(0600));
        }
    }

    void keepsEntriesAcrossReopen()
    {
        const QString path = m_data.path() + u"/h.sqlite"_s;
        {
            // The block ends this store's life before the second one opens the file, so what is
            // read below comes from disk.
            SqliteHistoryStore store(path);
            QVERIFY(store.open(longAgo));
            HistoryEntry sent = entry(u"첫째 줄\n<b>둘째</b>"_s, t0);
            sent.outgoing = true;
            sent.sender = u"minji"_s;
            QVERIFY(store.add(sent));
            QVERIFY(store.add(entry(u"답장"_s, t0.addSecs(5))));
            QVERIFY(store.add(entry(u"다른 사람"_s, t0.addSecs(6), "cd34")));
        }
        SqliteHistoryStore store(path);
        QVERIFY(store.open(longAgo));
        const QList<HistoryEntry> got = store.recent(minji, kimKey, 50);
        QCOMPARE(texts(got), QStringList({u"첫째 줄\n<b>둘째</b>"_s, u"답장"_s}));
        QVERIFY(got[0].outgoing);
        QCOMPARE(got[0].sender, u"minji"_s);
        QCOMPARE(got[0].contactKey, kimKey);
        QCOMPARE(got[0].time, t0);
        // QDateTime compares instants, so the check above would also pass for the same moment in
        // local time.
        QCOMPARE(got[0].time.timeSpec(), Qt::UTC);
        QVERIFY(!got[1].outgoing);
        QCOMPARE(got[1].contactName, u"김철수"_s);

        // A limit keeps the newest entries, though the list itself runs from oldest to newest.
        QCOMPARE(texts(store.recent(minji, kimKey, 1)), QStringList({u"답장"_s}));
        // following() includes the entry whose id is given: one entry from the last id, two from
        // the first.
        QCOMPARE(texts(store.following(minji, kimKey, got[1].id, 10)), QStringList({u"답장"_s}));
        QCOMPARE(store.following(minji, kimKey, got[0].id, 10).size(), 2);
        QCOMPARE(store.following(minji, kimKey, got[0].id, 1).size(), 1);
        QCOMPARE(store.contacts(minji), QList<QByteArray>({"cd34", kimKey}));
        QVERIFY(store.hasEntries(minji, kimKey));
        QVERIFY(!store.hasEntries("other", kimKey));

        QVERIFY(store.removeConversation(minji, kimKey));
        QVERIFY(!store.hasEntries(minji, kimKey));
        // Removal must reach search as well as the conversation, and must leave the other
        // contact's entry findable.
        QVERIFY(store.search(minji, u"답장"_s).isEmpty());
        QCOMPARE(texts(store.search(minji, u"다른 사"_s)), QStringList({u"다른 사람"_s}));
    }

    void survivesKillInTheMiddleOfWriting()
    {
        const QString path = m_data.path() + u"/crash.sqlite"_s;
        QProcess writer;
        // Starts this same executable again. main() sees the argument and goes to
        // writeUntilKilled() instead of the tests.
        writer.start(QCoreApplication::applicationFilePath(), {u"--write-until-killed"_s, path});
        QVERIFY(writer.waitForStarted());
        int committed = -1;
        // Waits up to 10 seconds for each batch of output. If the writer stalls or exits early,
        // the loop ends with too low a count and the check below fails.
        while (committed < 300 && writer.waitForReadyRead(10000)) {
            // Takes whole lines only, so a number that has arrived in part, such as 12 of 123, is
            // not read as a count.
            while (writer.canReadLine())
                committed = writer.readLine().trimmed().toInt();
        }
        QVERIFY2(committed >= 300, writer.readAllStandardError().constData());
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        // Lines written between the last read and the kill were committed too.
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toInt();

        SqliteHistoryStore store(path);
        QVERIFY(store.open(longAgo));
        {
            // Qt requires the database and query objects to be gone before removeDatabase(), so
            // both live in this block.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"PRAGMA integrity_check"_s) && query.next());
            QCOMPARE(query.value(0).toString(), u"ok"_s);
            // The text index agrees with the table.
            QVERIFY(query.exec(u"INSERT INTO entries_text(entries_text) VALUES ('integrity-check')"_s));
        }
        QSqlDatabase::removeDatabase(u"check"_s);

        const QList<HistoryEntry> all = store.conversation(minji, kimKey);
        // Numbering starts at 0, so a last reported number of 300 means at least 301 rows. A 302nd
        // is possible if the kill fell between the commit and the print.
        QVERIFY(all.size() >= committed + 1);
        QVERIFY(all.size() <= committed + 2); // at most the one being written when killed
        // Matching each position with its own number rules out gaps, duplicates and changes of
        // order.
        for (int n = 0; n < all.size(); ++n) {
            const HistoryEntry &e = all[n];
            QCOMPARE(e.text, u"항목 %1 "_s.arg(n) + QString(200, QChar(u'가' + n % 100)));
            QCOMPARE(e.time, t0.addSecs(n));
            QCOMPARE(e.outgoing, n % 2 == 0);
        }
        // Writable after the crash, and its new entries searchable.
        QVERIFY(store.add(entry(u"복구 뒤 첫 항목"_s, t0.addDays(1))));
        QCOMPARE(texts(store.search(minji, u"복구 뒤"_s)), QStringList({u"복구 뒤 첫 항목"_s}));
    }

    void prunesOlderThanRetention()
    {
        const QString path = m_data.path() + u"/prune.sqlite"_s;
        {
            SqliteHistoryStore store(path);
            QVERIFY(store.open(longAgo));
            QVERIFY(store.add(entry(u"작년 대화 하나"_s, t0.addMonths(-13))));
            QVERIFY(store.add(entry(u"작년 대화 둘"_s, t0.addMonths(-12).addSecs(-1))));
            // Exactly on the cut-off, 1 March 2025 09:00 UTC, and kept. The entry before it is one
            // second older and goes.
            QVERIFY(store.add(entry(u"올해 대화"_s, t0.addMonths(-12))));
            QVERIFY(store.add(entry(u"오늘 대화"_s, t0)));
        }
        SqliteHistoryStore store(path);
        QVERIFY(store.open(t0.addMonths(-12)));
        QCOMPARE(texts(store.conversation(minji, kimKey)), QStringList({u"올해 대화"_s, u"오늘 대화"_s}));
        // The pruned entries are gone from the text index as well.
        QVERIFY(store.search(minji, u"작년 대"_s).isEmpty());
        // prune() returns the number of entries removed. The extra second is needed because an
        // entry exactly at the cut-off stays.
        QCOMPARE(store.prune(t0.addSecs(1)), 2);
        QVERIFY(store.conversation(minji, kimKey).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // newest first

        QTest::newRow("part of a Hangul word, 3 syllables") << u"녕하세"_s << QStringList{u"안녕하세요 반갑습니다"_s};
        QTest::newRow("2 syllables") << u"회의"_s << QStringList{u"오늘 회의는 세시입니다"_s};
        QTest::newRow("1 syllable") << u"다"_s << QStringList{u"오늘 회의는 세시입니다"_s, u"안녕하세요 반갑습니다"_s};
        QTest::newRow("percent alone") << u"%"_s << QStringList{u"할인 50%_쿠폰"_s, u"100% 확실"_s};
        // As a wildcard the percent sign would also match "1000 확실".
        QTest::newRow("percent, short") << u"0%"_s << QStringList{u"할인 50%_쿠폰"_s, u"100% 확실"_s};
        QTest::newRow("percent, indexed") << u"00% 확"_s << QStringList{u"100% 확실"_s};
        // As a LIKE pattern this would match both "100% 확실" and "1000 확실".
        QTest::newRow("percent is no wildcard") << u"1%0"_s << QStringList{};
        QTest::newRow("underscore alone") << u"_"_s << QStringList{u"할인 50%_쿠폰"_s, u"file_name.txt"_s};
        QTest::newRow("underscore is no wildcard, short") << u"e_"_s << QStringList{u"file_name.txt"_s};
        QTest::newRow("underscore is no wildcard, indexed") << u"e_n"_s << QStringList{u"file_name.txt"_s};
        QTest::newRow("percent and underscore") << u"%_쿠"_s << QStringList{u"할인 50%_쿠폰"_s};
        QTest::newRow("escape character") << u"\\"_s << QStringList{u"a\\b"_s};
        QTest::newRow("double quote") << u"\"hi\""_s << QStringList{u"say \"hi\""_s};
        // Both words are stored, but in different texts. An OR taken as an operator could find
        // them; as plain text it finds nothing.
        QTest::newRow("search words are text") << u"회의 OR 안녕"_s << QStringList{};
        QTest::newRow("quotes are text") << u"' OR 1=1 --"_s << QStringList{};
        QTest::newRow("Latin letters any case") << u"FILE"_s << QStringList{u"filename.txt"_s, u"file_name.txt"_s};
        QTest::newRow("nothing") << u"없는말"_s << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The function runs once for each data row, so a new folder keeps the entries of earlier
        // rows out of the results.
        QTemporaryDir folder;
        SqliteHistoryStore store(folder.filePath(u"search.sqlite"_s));
        QVERIFY(store.open(longAgo));
        const QStringList stored = {
            u"안녕하세요 반갑습니다"_s, u"오늘 회의는 세시입니다"_s, u"100% 확실"_s, u"1000 확실"_s,
            u"file_name.txt"_s,         u"filename.txt"_s,           u"a\\b"_s,      u"say \"hi\""_s,
            u"할인 50%_쿠폰"_s};
        for (int n = 0; n < stored.size(); ++n)
            QVERIFY(store.add(entry(stored[n], t0.addSecs(n))));
        // Another user's history is never found.
        for (const QString &text : stored)
            QVERIFY(store.add(entry(text, t0.addDays(1), kimKey, "someone")));
        // The other user's copies are a day newer, so they would head the list if the user were
        // ignored.
        QCOMPARE(texts(store.search(minji, query)), expected);
    }

    void searchIsBounded()
    {
        SqliteHistoryStore store(m_data.path() + u"/many.sqlite"_s);
        QVERIFY(store.open(longAgo));
        for (int n = 0; n < HistoryStore::maxHits + 50; ++n)
            QVERIFY(store.add(entry(u"같은 말 %1"_s.arg(n), t0.addSecs(n))));
        // One longer and one single-syllable query, so the limit is checked for both lengths.
        for (const QString &query : {u"같은 말"_s, u"말"_s}) {
            const QList<HistoryEntry> hits = store.search(minji, query, 100000);
            QCOMPARE(hits.size(), HistoryStore::maxHits);
            // The cap must drop the oldest hits: numbering starts at 0, so the newest of maxHits +
            // 50 entries is maxHits + 49.
            QCOMPARE(hits.first().text, u"같은 말 %1"_s.arg(HistoryStore::maxHits + 49));
            QCOMPARE(store.search(minji, query, 3).size(), 3);
        }
    }

    void reportsFailureOnce()
    {
        // A folder that cannot be made: its parent is a file.
        QFile blocker(m_data.path() + u"/file"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SqliteHistoryStore store(blocker.fileName() + u"/Brastovel/history.sqlite"_s);
        QVERIFY(!store.open(longAgo));
        // After a failed open(), add() must report failure too. Both failures together leave a
        // single notice, and taking it clears it.
        QVERIFY(!store.add(entry(u"안녕"_s)));
        const std::optional<QString> notice = store.takeFailureNotice();
        QVERIFY(notice.has_value());
        QVERIFY2(notice->contains(store.path()), qPrintable(*notice));
        QVERIFY(notice->contains(u"기록"_s));
        QVERIFY(!store.takeFailureNotice().has_value());
    }

    void refusesNewerSchema()
    {
        const QString path = m_data.path() + u"/newer.sqlite"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // Marks the file with a schema version before the store first sees it. The temporary
            // query ends with this statement, ahead of removeDatabase().
            QSqlQuery(db).exec(u"PRAGMA user_version=99"_s);
        }
        QSqlDatabase::removeDatabase(u"newer"_s);
        SqliteHistoryStore store(path);
        QVERIFY(!store.open(longAgo));
        QVERIFY(store.takeFailureNotice().has_value());
    }

private:
    QTemporaryDir m_data;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before qExec(), which would take the argument for a test option and reject it.
    if (argc == 3 && qstrcmp(argv[1], "--write-until-killed") == 0)
        return writeUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historystore.moc"
