#pragma once

#include "client/conversations/TranscriptEntry.h"
#include "client/history/HistoryEntry.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class HistoryStore;

// Stored entries as a transcript to export: each name line carries its time.
QList<TranscriptEntry> transcriptOf(const QList<HistoryEntry> &entries);

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The main window's search through the kept history: a labelled box whose
// Enter lists the hits in a window of their own, from which a hit opens its
// conversation at the match and conversations are exported.
class HistorySearch : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        std::function<HistoryStore *()> store; // none while the history is off
        std::function<QByteArray()> userid;
        // Opens the contact's window at the entry; false when it cannot.
        std::function<bool(const QByteArray &contactKey, qint64 id)> open;
    };

    HistorySearch(Services services, QWidget *parent);
    ~HistorySearch() override;

    QLabel *historySearchLabel = nullptr;
    QLineEdit *historySearch = nullptr;

    // The hits' window, once a search ran.
    QWidget *results() const { return m_results; }
    QListWidget *historyHits = nullptr;
    QPushButton *exportConversation = nullptr;
    QPushButton *exportAll = nullptr;

    void search();
    void openHit();
    void exportConversationClick();
    void exportAllClick();

private:
    void createResults();
    const HistoryEntry *selectedHit() const;

    Services m_services;
    QPointer<QWidget> m_results;
    QList<HistoryEntry> m_hits;
};
