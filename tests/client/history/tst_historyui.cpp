/*
 * Drives the signed-in client window against a scripted server and checks how message history
 * appears to the user: the option, recording, search, export, deletion and failure notices. A
 * typical test prepares the database through a store of its own, opens a SignedInWindow, sets the
 * user id, switches the option on through the dialog, then acts on widgets and looks at
 * transcripts, files or shown dialogs. The tests share one data folder set up in main(), so init()
 * clears the database and the dialog script before each of them. A test that changes the folder or
 * the module directory must put it back.
 */
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/history/HistorySearch.h"
#include "client/history/SqliteHistoryStore.h"
#include "client/options/TOptionForm.h"
#include "common/Cp949.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SignedInWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

namespace {

const QByteArray minji = "minji";

// Ticks or clears the history option through the dialog, as the user does.
void setHistoryOption(TMainForm &form, bool on)
{
    // Registered before the action is triggered, because a modal dialog holds trigger() until it
    // is closed.
    whenModal([on](QWidget *modal) {
        auto *dialog = qobject_cast<TOptionForm *>(modal);
        QVERIFY(dialog);
        dialog->keepHistory->setChecked(on);
        dialog->Button1->click();
    });
    named<QAction>(form, "actOption")->trigger();
}

// The search object is a child of the form, so the reference must not be used after the form is
// gone.
HistorySearch &searchOf(TMainForm &form)
{
    auto *search = form.findChild<HistorySearch *>();
    Q_ASSERT(search);
    return *search;
}

// Leaves out questions and other dialogs, so a test can count notices whatever else was shown.
QList<Dialogs::Shown> shownNotices()
{
    QList<Dialogs::Shown> notices;
    for (const Dialogs::Shown &shown : Dialogs::Script::shown())
        if (shown.kind == Dialogs::Shown::Kind::Notice)
            notices.append(shown);
    return notices;
}

// Gives one string for each transcript entry. The lines of an entry are joined again, so a message
// of several lines still counts as one.
QStringList messageLines(const TSessionForm &window)
{
    QStringList lines;
    for (const TranscriptEntry &entry : window.transcript())
        lines.append(entry.lines.join(u'\n'));
    return lines;
}

// Stored history of minji with Kim (ab12): count entries, one a minute, the
// one at special reading "특별한 약속".
void storeKimHistory(int count, int special)
{
    // Writes straight to the database, without a window. The store closes on return, so callers
    // can open their window afterwards.
    SqliteHistoryStore store(HistoryStore::defaultPath());
    QVERIFY(store.open(QDateTime::currentDateTimeUtc().addYears(-1)));
    // A week back lies well inside the one-year limit, and even 120 entries cover only two hours,
    // so none is pruned or dated in the future.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-7);
    for (int n = 0; n < count; ++n) {
        // Entries with an even number are sent by minji, odd ones by Kim. The choice of special
        // therefore also decides whose name a search hit shows.
        const QString text = n == special ? u"특별한 약속"_s : u"지난 대화 %1"_s.arg(n);
        QVERIFY(store.add(
            {0, minji, "ab12", u"Kim"_s, n % 2 == 0, n % 2 == 0 ? u"minji"_s : u"Kim"_s, start.addSecs(60 * n), text}));
    }
}

} // namespace

class TestHistoryUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Dialogs::Script::clear();
        // The companion files go too, since SQLite could otherwise apply an old write-ahead log to
        // a new database of the same name.
        QFile::remove(HistoryStore::defaultPath());
        QFile::remove(HistoryStore::defaultPath() + u"-wal"_s);
        QFile::remove(HistoryStore::defaultPath() + u"-shm"_s);
    }

    void offByDefaultStoresNothing()
    {
        SignedInWindow w;
        // History is filed under this user id, so it must match the one used in storeKimHistory()
        // and in the direct queries.
        w.form->connection()->Userid = minji;
        QVERIFY(!w.form->settings().keepHistory);
        QVERIFY(!searchOf(*w.form).isVisible());
        w.server.sendLine("H:ab12:" + Cp949::encode(u"안녕"));
        QVERIFY(w.done());
        // The session is null until the message has been handled, so it is tested before its
        // transcript is read.
        QTRY_VERIFY(w.form->FindSession("ab12") && !w.form->FindSession("ab12")->transcript().isEmpty());
        QVERIFY(!QFile::exists(HistoryStore::defaultPath()));
    }

    void recordsBothWaysAndShowsThemNextTime()
    {
        {
            SignedInWindow w;
            w.form->connection()->Userid = minji;
            setHistoryOption(*w.form, true); // no restart needed
            QVERIFY(searchOf(*w.form).isVisible());
            w.server.sendLine("H:ab12:" + Cp949::encode(u"안녕 <b>굵게</b>"));
            QVERIFY(w.done());
            QTRY_VERIFY(w.form->FindSession("ab12") && !w.form->FindSession("ab12")->transcript().isEmpty());
            TSessionForm *kim = w.form->FindSession("ab12");
            kim->SendText->setPlainText(u"답장"_s);
            // The expected exchange is scripted before the click that causes it.
            w.server.expectLine("RC:").expectLine("H:ab12:" + Cp949::encode(u"답장")).expectLine("RC:");
            kim->SendBtn->click();
            QVERIFY(w.done());
            // Switched off, nothing more is kept.
            setHistoryOption(*w.form, false);
            QVERIFY(!searchOf(*w.form).isVisible());
            w.server.sendLine("H:ab12:" + Cp949::encode(u"기록 안 됨"));
            QVERIFY(w.done());
            // Received message, reply and the unrecorded message: all three are on screen, but
            // only the first two may come back in the next run.
            QTRY_COMPARE(kim->transcript().size(), 3);
            setHistoryOption(*w.form, true);
        }
        // The next run: the setting was kept, and Kim's window opens with the past.
        SignedInWindow w;
        // A second window on the same data folder stands for a restart. The first one was
        // destroyed at the end of the block.
        w.form->connection()->Userid = minji;
        QVERIFY(w.form->settings().keepHistory);
        QTRY_VERIFY(searchOf(*w.form).isVisible());
        w.select(u"Kim"_s);
        named<QAction>(*w.form, "actSendText")->trigger();
        TSessionForm *kim = w.form->FindSession("ab12");
        QVERIFY(kim);
        // The message that came while the option was off is missing here.
        QCOMPARE(messageLines(*kim), QStringList({u"안녕 <b>굵게</b>"_s, u"답장"_s}));
        // The names show that the direction of each message was kept: Kim wrote the first and
        // minji the second.
        QVERIFY(kim->transcript()[0].name.startsWith(u"Kim ("_s));
        QVERIFY(kim->transcript()[1].name.startsWith(u"minji ("_s));
        // Shown as written, not as markup.
        QVERIFY(kim->RichView1->toPlainText().contains(u"<b>굵게</b>"_s));
        // Another user signed in on this machine sees none of it.
        w.form->conversations().destroyAll();
        // The windows were destroyed first, because one still open for Kim would keep the lines
        // loaded for minji.
        w.form->connection()->Userid = "other";
        named<QAction>(*w.form, "actSendText")->trigger();
        QVERIFY(w.form->FindSession("ab12")->transcript().isEmpty());
    }

    void searchOpensTheWindowAtTheMatch()
    {
        // The match is older than the recent entries a window shows by itself.
        storeKimHistory(120, 10);
        SignedInWindow w;
        w.form->connection()->Userid = minji;
        setHistoryOption(*w.form, true);
        HistorySearch &search = searchOf(*w.form);
        QCOMPARE(search.historySearchLabel->buddy(), search.historySearch);

        // The query runs across a space, from the end of one word into the start of the next.
        search.historySearch->setText(u"한 약"_s);
        QTest::keyClick(search.historySearch, Qt::Key_Return);
        QVERIFY(search.results() && search.results()->isVisible());
        QCOMPARE(search.historyHits->count(), 1);
        // Entry 10 has an even number, so minji is its sender.
        QVERIFY(search.historyHits->item(0)->text().startsWith(u"minji, "_s));
        QVERIFY(search.historyHits->item(0)->text().endsWith(u": 특별한 약속"_s));
        saveScreenshot(*search.results(), u"history-search"_s);

        // Sends the list's own signal in place of a double click or the Return key.
        Q_EMIT search.historyHits->itemActivated(search.historyHits->item(0));
        TSessionForm *kim = w.form->FindSession("ab12");
        QVERIFY(kim && kim->isVisible());
        QCOMPARE(kim->RichView1->textCursor().selectedText().contains(u"특별한 약속"_s), true);
        QCOMPARE(messageLines(*kim).first(), u"특별한 약속"_s);
        // Entries 0 to 9 stay out, which leaves 120 - 10 = 110.
        QCOMPARE(messageLines(*kim).size(), 110); // from the match to the newest
        saveScreenshot(*kim, u"history-window"_s);

        // A query typed or pasted decomposed (NFD, as on a Mac) finds the same.
        search.historySearch->setText(u"약속"_s.normalized(QString::NormalizationForm_D));
        // Decomposed, the two syllables become six code points, while the stored text is composed.
        // Without normalizing the query nothing would match.
        search.search();
        QCOMPARE(search.historyHits->count(), 1);
        QVERIFY(search.historyHits->item(0)->text().endsWith(u": 특별한 약속"_s));

        // A search with nothing found says so in the list.
        search.historySearch->setText(u"없는 말"_s);
        search.search();
        // The single row is the message, not a hit. The count is the same as for one match, so the
        // disabled export button is what tells them apart.
        QCOMPARE(search.historyHits->count(), 1);
        QVERIFY(!search.exportConversation->isEnabled());
    }

    void exportsOneOrAllConversations()
    {
        storeKimHistory(3, 1);
        {
            // A second contact, so that exporting one conversation and exporting all give
            // different results. The block closes the store before the window opens.
            SqliteHistoryStore store(HistoryStore::defaultPath());
            QVERIFY(store.open(QDateTime::currentDateTimeUtc().addYears(-1)));
            QVERIFY(store.add(
                {0, minji, "cd34", u"Lee"_s, false, u"Lee"_s, QDateTime::currentDateTimeUtc(), u"이씨의 약속"_s}));
        }
        SignedInWindow w;
        w.form->connection()->Userid = minji;
        setHistoryOption(*w.form, true);
        HistorySearch &search = searchOf(*w.form);
        search.historySearch->setText(u"특별한"_s);
        search.search();
        QTemporaryDir folder;

        // The chosen name has no ending. The text file filter supplies it, so the file is looked
        // for as kim.txt below.
        Dialogs::Script::chooseFile(folder.filePath(u"kim"_s), u"텍스트 문서(*.txt)"_s);
        search.exportConversation->click();
        QFile kim(folder.filePath(u"kim.txt"_s));
        QVERIFY(kim.open(QIODevice::ReadOnly));
        const QString kimText = QString::fromUtf8(kim.readAll());
        // The export holds the whole conversation, including the entries before and after the hit
        // that do not contain the query.
        QVERIFY(kimText.contains(u"지난 대화 0"_s) && kimText.contains(u"특별한 약속"_s)
                && kimText.contains(u"지난 대화 2"_s));
        QVERIFY(!kimText.contains(u"이씨"_s));

        // Here the name already ends in .rtf, and no filter is given. The ending alone selects the
        // format.
        Dialogs::Script::chooseFile(folder.filePath(u"all.rtf"_s));
        search.exportAll->click();
        QFile all(folder.filePath(u"all.rtf"_s));
        QVERIFY(all.open(QIODevice::ReadOnly));
        const QByteArray rtf = all.readAll();
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.contains("== Lee ==") && rtf.contains("== Kim =="));
    }

    void deletingAContactAsksAboutItsHistory_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("hasHistory");
        // NoButton marks the row in which the question about history must not appear.
        QTest::addColumn<QMessageBox::StandardButton>("answer");

        QTest::newRow("yes deletes it") << u"Kim"_s << "ab12"_ba << true << QMessageBox::Yes;
        QTest::newRow("no keeps it") << u"Kim"_s << "ab12"_ba << true << QMessageBox::No;
        // Kim's history is stored in this row too, so the question must depend on the contact
        // being deleted and not on whether any history exists.
        QTest::newRow("no history, no question") << u"Lee"_s << "cd34"_ba << false << QMessageBox::NoButton;
    }

    void deletingAContactAsksAboutItsHistory()
    {
        QFETCH(QString, contact);
        QFETCH(QByteArray, key);
        QFETCH(bool, hasHistory);
        QFETCH(QMessageBox::StandardButton, answer);
        storeKimHistory(3, 1);
        SignedInWindow w;
        w.form->connection()->Userid = minji;
        setHistoryOption(*w.form, true);
        w.select(contact);
        // Answers are used in order: this one confirms deleting the contact, and the next, if
        // there is one, answers the question about its history.
        Dialogs::Script::answer(QMessageBox::Yes);
        if (answer != QMessageBox::NoButton)
            Dialogs::Script::answer(answer);
        // The contact is deleted on the server in all three rows, whatever is decided about the
        // history.
        w.server.expectLine("UD:" + key);
        named<QAction>(*w.form, "actDeleteUser")->trigger();
        QVERIFY(w.done());

        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), hasHistory ? 2 : 1);
        if (hasHistory) {
            QCOMPARE(shown[1].text, u"이 대화상대와 나눈 대화 기록도 지울까요?"_s);
            QCOMPARE(shown[1].icon, Dialogs::Icon::Question);
        }
        SqliteHistoryStore store(HistoryStore::defaultPath());
        QVERIFY(store.open(QDateTime::currentDateTimeUtc().addYears(-1)));
        // Looks at Kim's entries in each row. They are gone only after Yes; deleting Lee must
        // leave them alone.
        QCOMPARE(store.hasEntries(minji, "ab12"), answer != QMessageBox::Yes);
    }

    void failureIsReportedOnceAndMessagingGoesOn()
    {
        // The data folder cannot be made: its place is taken by a file.
        const QString folder = QFileInfo(HistoryStore::defaultPath()).absolutePath();
        // Earlier tests may have created the folder, and a file cannot take its place while it
        // exists.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SignedInWindow w;
        w.form->connection()->Userid = minji;
        setHistoryOption(*w.form, true);
        w.server.sendLine("H:ab12:" + Cp949::encode(u"안녕"));
        w.server.sendLine("H:ab12:" + Cp949::encode(u"또 안녕"));
        QVERIFY(w.done());
        QTRY_VERIFY(w.form->FindSession("ab12") && w.form->FindSession("ab12")->transcript().size() == 2);
        const QList<Dialogs::Shown> notices = shownNotices();
        // Two messages could not be recorded, yet the user is told once.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].icon, Dialogs::Icon::Warning);
        QVERIFY(notices[0].text.contains(HistoryStore::defaultPath()));
        // Later tests use the same path and need to create the folder there again.
        QFile::remove(folder);
    }

    void missingModuleIsReportedOnceAndMessagingGoesOn()
    {
        QTemporaryDir empty;
        HistoryStore::setModuleDirectory(empty.path());
        // The module directory is set for the whole process. The guard restores it even when a
        // failed check returns early from the test.
        const auto restore =
            qScopeGuard([] { HistoryStore::setModuleDirectory(QString::fromUtf8(BRASTOVEL_PROGRAM_DIR)); });
        SignedInWindow w;
        w.form->connection()->Userid = minji;
        setHistoryOption(*w.form, true);
        // The search field follows the option, even though the history module cannot be loaded.
        QVERIFY(searchOf(*w.form).isVisible());
        w.server.sendLine("H:ab12:" + Cp949::encode(u"안녕"));
        w.server.sendLine("H:ab12:" + Cp949::encode(u"또 안녕"));
        QVERIFY(w.done());
        QTRY_VERIFY(w.form->FindSession("ab12") && w.form->FindSession("ab12")->transcript().size() == 2);
        // Sending and searching go on without the history and say nothing more.
        TSessionForm *kim = w.form->FindSession("ab12");
        kim->SendText->setPlainText(u"답장"_s);
        w.server.expectLine("RC:").expectLine("H:ab12:" + Cp949::encode(u"답장")).expectLine("RC:");
        kim->SendBtn->click();
        QVERIFY(w.done());
        searchOf(*w.form).historySearch->setText(u"안녕"_s);
        searchOf(*w.form).search();
        // No result list has been opened, and the search adds no notice to the one counted below.
        QVERIFY(!searchOf(*w.form).results());
        const QList<Dialogs::Shown> notices = shownNotices();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].icon, Dialogs::Icon::Warning);
        QVERIFY2(notices[0].text.contains(u"brastovel-history"_s), qPrintable(notices[0].text));
        QVERIFY2(notices[0].text.contains(u"Brastovel을 다시 설치하십시오"_s), qPrintable(notices[0].text));
        QVERIFY(!QFile::exists(HistoryStore::defaultPath()));
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir data;
    // Must be set before a test asks for the default path. The folder object stays alive until the
    // test run has returned.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    HistoryStore::setModuleDirectory(QString::fromUtf8(BRASTOVEL_PROGRAM_DIR));
    return clientTestMain<TestHistoryUi>(argc, argv);
}

#include "tst_historyui.moc"
