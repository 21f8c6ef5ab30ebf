/*
 * Runs the user's query against the history store and shows the hits in a separate window, from
 * which a conversation can be opened or exported. search fills m_hits and the list in the same
 * order, and selectedHit finds the hit behind a row again by its number. The store is asked from
 * m_services anew at each action that reads it, because the history can be switched off while the
 * window is up. Exports read whole conversations from the store and pass through transcriptOf to
 * TranscriptSave.
 */
#include "client/history/HistorySearch.h"

#include "client/conversations/TranscriptSave.h"
#include "client/history/HistoryStore.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "common/ui/InputMethodGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A hit reads "sender, time: text", on one line.
QString hitText(const HistoryEntry &entry)
{
    QString text = entry.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The three-argument arg fills the places in one pass, so a %1 typed in a message or nickname
    // stays as it is.
    return u"%1, %2: %3"_s.arg(entry.sender, historyTimeText(entry.time), text);
}

} // namespace

QList<TranscriptEntry> transcriptOf(const QList<HistoryEntry> &entries)
{
    QList<TranscriptEntry> transcript;
    transcript.reserve(entries.size());
    // Sender A with a text of two lines gives the name line "A (2024-05-01 09:30) :" and two lines
    // of text.
    for (const HistoryEntry &entry : entries)
        transcript.append({entry.sender + u" ("_s + historyTimeText(entry.time) + u") :"_s,
                           entry.text.split(QLatin1Char('\n')), entry.time});
    return transcript;
}

HistorySearch::HistorySearch(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"historySearchPanel"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    historySearchLabel = new QLabel(u"기록 찾기(&F):"_s, this);
    historySearchLabel->setObjectName(u"historySearchLabel"_s);
    historySearch = new QLineEdit(this);
    historySearch->setObjectName(u"historySearch"_s);
    historySearch->setPlaceholderText(u"찾을 말을 쓰고 Enter"_s);
    historySearch->setMaxLength(80);
    InputMethodGuard::install(historySearch);
    historySearchLabel->setBuddy(historySearch);
    layout->addWidget(historySearchLabel);
    layout->addWidget(historySearch, 1);
    connect(historySearch, &QLineEdit::returnPressed, this, [this] { runGuarded([this] { search(); }); });
}

HistorySearch::~HistorySearch()
{
    // The window has no parent that would delete it. m_results is null when no search made one,
    // and deleting null does nothing.
    delete m_results;
}

void HistorySearch::createResults()
{
    // A window of its own: the main window is too narrow for the hits.
    m_results = new QWidget(nullptr, Qt::Window);
    m_results->setObjectName(u"historyResults"_s);
    // Closing only hides the window, so the next search fills the same one again.
    m_results->setAttribute(Qt::WA_DeleteOnClose, false);
    m_results->resize(480, 320);
    auto *layout = new QVBoxLayout(m_results);
    auto *caption = new QLabel(u"찾은 대화(&L):"_s, m_results);
    historyHits = new QListWidget(m_results);
    historyHits->setObjectName(u"historyHits"_s);
    caption->setBuddy(historyHits);
    auto *buttons = new QHBoxLayout;
    exportConversation = new QPushButton(u"이 상대와의 대화 내보내기(&E)..."_s, m_results);
    exportConversation->setObjectName(u"exportConversation"_s);
    exportAll = new QPushButton(u"모든 대화 내보내기(&A)..."_s, m_results);
    exportAll->setObjectName(u"exportAll"_s);
    buttons->addWidget(exportConversation);
    buttons->addWidget(exportAll);
    buttons->addStretch(1);
    layout->addWidget(caption);
    layout->addWidget(historyHits, 1);
    layout->addLayout(buttons);
    connect(historyHits, &QListWidget::itemActivated, this, [this] { runGuarded([this] { openHit(); }); });
    connect(historyHits, &QListWidget::currentRowChanged, this,
            [this](int row) { exportConversation->setEnabled(row >= 0); });
    connect(exportConversation, &QPushButton::clicked, this,
            [this] { runGuarded([this] { exportConversationClick(); }); });
    connect(exportAll, &QPushButton::clicked, this, [this] { runGuarded([this] { exportAllClick(); }); });
}

void HistorySearch::search()
{
    HistoryStore *store = m_services.store();
    // A query pasted from a Mac is decomposed; the history holds syllables.
    const QString query = historySearch->text().trimmed().normalized(QString::NormalizationForm_C);
    if (!store || query.isEmpty())
        return;
    m_hits = store->search(m_services.userid(), query);
    if (!m_results)
        createResults();
    historyHits->clear();
    for (const HistoryEntry &hit : std::as_const(m_hits)) {
        // A list item shows its text as it is: nothing is read as markup.
        historyHits->addItem(hitText(hit));
    }
    // The notice row comes last: with 200 hits it is row 200, which selectedHit rejects as past
    // the end of m_hits.
    if (m_hits.isEmpty())
        historyHits->addItem(u"\"%1\"이(가) 들어 있는 대화가 없습니다."_s.arg(query));
    else if (m_hits.size() == HistoryStore::maxHits)
        historyHits->addItem(
            u"가장 최근의 %1개만 보입니다. 더 자세한 말로 찾아 보십시오."_s.arg(HistoryStore::maxHits));
    historyHits->setCurrentRow(m_hits.isEmpty() ? -1 : 0);
    // Set here as well, because a new button starts enabled and a row that stays at -1 sends no
    // change signal.
    exportConversation->setEnabled(!m_hits.isEmpty());
    m_results->setWindowTitle(u"대화 기록 찾기: %1"_s.arg(query));
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
}

// Null without a window, without a current row and on a notice row. The pointer goes into m_hits
// and holds until the next search replaces the list.
const HistoryEntry *HistorySearch::selectedHit() const
{
    const int row = historyHits ? historyHits->currentRow() : -1;
    return row >= 0 && row < m_hits.size() ? &m_hits[row] : nullptr;
}

void HistorySearch::openHit()
{
    const HistoryEntry *hit = selectedHit();
    if (!hit)
        return;
    if (!m_services.open(hit->contactKey, hit->id))
        Dialogs::message(m_results, Dialogs::Icon::Information,
                         u"%1 님은 지금 대화상대 목록에 없어 대화창을 열 수 없습니다. 로그인한 뒤 다시 여십시오. "
                         "지난 대화는 내보내기로 볼 수 있습니다."_s.arg(hit->contactName));
}

void HistorySearch::exportConversationClick()
{
    const HistoryEntry *hit = selectedHit();
    HistoryStore *store = m_services.store();
    if (!hit || !store)
        return;
    // The whole conversation is exported, not just the matching entries; the contact key picks it,
    // as the nickname may have changed since.
    TranscriptSave::saveAs(m_results, transcriptOf(store->conversation(m_services.userid(), hit->contactKey)));
}

void HistorySearch::exportAllClick()
{
    HistoryStore *store = m_services.store();
    if (!store)
        return;
    const QByteArray userid = m_services.userid();
    QList<TranscriptEntry> all;
    for (const QByteArray &contact : store->contacts(userid)) {
        // Oldest first, so last() below is the newest entry and gives the nickname stored most
        // recently.
        const QList<HistoryEntry> entries = store->conversation(userid, contact);
        // The store also returns an empty list when it cannot read, and last() needs at least one
        // entry.
        if (entries.isEmpty())
            continue;
        // Each conversation opens with a line naming the contact.
        all.append({u"== %1 =="_s.arg(entries.last().contactName), {}, {}});
        all.append(transcriptOf(entries));
    }
    TranscriptSave::saveAs(m_results, all);
}
