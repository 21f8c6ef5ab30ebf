#pragma once

#include "client/conversations/TranscriptEntry.h"

#include <QList>
#include <QTextBrowser>

// The transcript of a conversation window. It shows what the window writes
// into its document and tells assistive technology about each entry: a
// screen reader sees a list with one item per entry, read as
// "sender, time: text".
class TranscriptView : public QTextBrowser
{
    Q_OBJECT

public:
    // entries is the window's transcript; it outlives the view.
    TranscriptView(const QList<TranscriptEntry> &entries, QWidget *parent = nullptr);

    const QList<TranscriptEntry> &entries() const { return m_entries; }

    // The window has written the last of entries() into the document from
    // block firstBlock on. announce: the user is not looking at the window,
    // so assistive technology is told the entry is new.
    void entryAppended(int firstBlock, bool announce);

    // What a screen reader says for the entry.
    QString spokenEntry(int index) const;
    // The entry that holds the block, or -1 before the first.
    int entryOfBlock(int blockNumber) const;
    // The entry under the caret, or -1 while the transcript is empty.
    int caretEntry() const;
    // The entry's place in viewport coordinates.
    QRect entryRect(int index) const;
    // Puts the caret on the newest entry, where reading by keyboard starts.
    void showLatestEntry();

private:
    void caretMoved();

    const QList<TranscriptEntry> &m_entries;
    QList<int> m_firstBlocks;
    int m_caretEntry = -1;
};
