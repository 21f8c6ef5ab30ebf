// Fills a history database with 100,000 entries of varied Korean text across
// 200 conversations and times searches for part of a Hangul word (trigram
// index) and for two syllables (a scan of the newest entries); prints median
// and 95th percentile.
#include "Percentile.h"
#include "client/history/SqliteHistoryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int entryCount = 100000;
constexpr int contactCount = 200;
constexpr int runs = 20;

// The searches in main depend on this list: 기다릴 occurs only inside 기다릴게요, 했어요 is both a word and
// the end of 도착했어요, and no entry may contain 없다, or the search without a hit would find something.
const QStringList words = {
    u"안녕하세요"_s, u"오늘"_s,     u"내일"_s,       u"회의실"_s, u"점심"_s,       u"저녁"_s,     u"약속"_s,
    u"시간"_s,       u"괜찮아요"_s, u"감사합니다"_s, u"어디"_s,   u"도착했어요"_s, u"늦을"_s,     u"것"_s,
    u"같아요"_s,     u"전화"_s,     u"주세요"_s,     u"사진"_s,   u"보냈어요"_s,   u"확인"_s,     u"부탁드립니다"_s,
    u"주말에"_s,     u"영화"_s,     u"보러"_s,       u"갈까요"_s, u"버스"_s,       u"지하철"_s,   u"출발"_s,
    u"생일"_s,       u"축하해요"_s, u"커피"_s,       u"한잔"_s,   u"해요"_s,       u"문자"_s,     u"답장"_s,
    u"기다릴게요"_s, u"학교"_s,     u"회사"_s,       u"집에"_s,   u"가는"_s,       u"중이에요"_s, u"날씨가"_s,
    u"좋네요"_s,     u"비가"_s,     u"와요"_s,       u"우산"_s,   u"챙기세요"_s,   u"배고파요"_s, u"맛있는"_s,
    u"식당"_s,       u"예약"_s,     u"했어요"_s};

QString sentence(QRandomGenerator &random)
{
    QStringList picked;
    // bounded(8) yields 0 to 7, so a sentence has 3 to 10 words; the same word may be picked more
    // than once.
    const int count = 3 + int(random.bounded(8));
    for (int n = 0; n < count; ++n)
        picked.append(words[int(random.bounded(qsizetype(words.size())))]);
    return picked.join(u' ');
}

void report(const char *what, std::vector<double> ms, int hits)
{
    std::printf("%-40s median %7.2f ms  95th %7.2f ms  (%d hits)\n", what, median(ms), percentile(ms, 0.95), hits);
}

// Returns one time per run, the first included, with no warm-up. hits is overwritten each time and
// ends as the last run's count, which is the same in each run while nothing is added to the store.
std::vector<double> timeSearch(HistoryStore &store, const QString &query, int &hits)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The result list is a temporary that dies at the end of this statement, so the time
        // covers freeing it as well as the search. The user must be the one the entries are stored
        // under.
        hits = int(store.search("minji", query).size());
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the store, so it is destroyed after it and the folder outlives the database
    // in it.
    QTemporaryDir folder;
    SqliteHistoryStore store(folder.filePath(u"history.sqlite"_s));
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    if (!store.open(start.addYears(-1))) {
        std::fprintf(stderr, "%s\n", qPrintable(store.takeFailureNotice().value_or(QString())));
        return 1;
    }
    // A fixed seed gives the same entries each time the bench is run, which keeps times and hit
    // counts comparable.
    QRandomGenerator random(26);
    QElapsedTimer fill;
    fill.start();
    for (int n = 0; n < entryCount; ++n) {
        // Conversations take turns, so each gets 500 entries spread over the whole period: up0 has
        // entries 0, 200, 400 and so on.
        const QByteArray contact = "up" + QByteArray::number(n % contactCount);
        const bool outgoing = random.bounded(2) == 0;
        // Entries are one minute apart, in rising order; the last, n = 99999, falls on 11 March
        // 2026 at 10:39 UTC.
        const HistoryEntry entry{0,
                                 "minji",
                                 contact,
                                 u"대화상대"_s,
                                 outgoing,
                                 outgoing ? u"minji"_s : u"상대"_s,
                                 start.addSecs(n * 60),
                                 sentence(random)};
        if (!store.add(entry)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.takeFailureNotice().value_or(QString())));
            return 1;
        }
    }
    std::printf("stored %d entries in %.1f s\n", entryCount, double(fill.elapsed()) / 1000);

    int hits = 0;
    // Three syllables are the shortest text that fills a trigram.
    std::vector<double> ms = timeSearch(store, u"기다릴"_s, hits);
    report("search \"기다릴\" (part of a word, indexed)", ms, hits);
    ms = timeSearch(store, u"식당 예약"_s, hits);
    report("search \"식당 예약\" (indexed)", ms, hits);
    ms = timeSearch(store, u"했어요"_s, hits);
    report("search \"했어요\" (common, indexed)", ms, hits);
    // Two syllables are one short of a trigram, so the index cannot serve this search or the next.
    ms = timeSearch(store, u"우산"_s, hits);
    report("search \"우산\" (two syllables, scan)", ms, hits);
    ms = timeSearch(store, u"없다"_s, hits);
    report("search \"없다\" (two syllables, no hit)", ms, hits);
    return 0;
}
