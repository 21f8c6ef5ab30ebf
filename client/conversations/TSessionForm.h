#pragma once

#include "client/conversations/TLGN.h"
#include "client/conversations/TranscriptEntry.h"
#include "client/conversations/TranscriptView.h"
#include "client/history/HistoryEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

class Cp949TextEdit;
class QAction;
class QLabel;
class QPushButton;
class QTimer;
struct ConversationContext;

// A conversation window with one contact: a top-level window of its own with
// the running transcript of both directions and the input for the next text.
class TSessionForm : public QWidget
{
    Q_OBJECT

public:
    // FormCreate: hidden, partner not set, geometry loaded.
    explicit TSessionForm(ConversationContext &context);
    ~TSessionForm() override; // FormDestroy

    TLGN LGN;

    QLabel *spSkinStdLabel1 = nullptr;
    QLabel *idState = nullptr;
    TranscriptView *RichView1 = nullptr;
    Cp949TextEdit *SendText = nullptr;
    QPushButton *SendBtn = nullptr;
    QPushButton *ImtBtn = nullptr;
    QLabel *spSkinStatusPanel1 = nullptr;
    QTimer *Timer = nullptr;
    QAction *actSave = nullptr;
    QAction *actClose = nullptr;

    void SetPartner(const QByteArray &NickName, const QByteArray &Phone, const QByteArray &UserPort);
    // An incoming text, line breaks written "<br>".
    void ReceiveText(const QByteArray &Text);

    void Button1Click();
    void SendTextChange();
    void ImtBtnClick();
    void actSaveExecute();
    void actCloseExecute();
    void TimerTimer();
    void MSNPopUpClick();
    void LoadPosition();
    void SavePosition();

    // While the connection is being restored the window keeps its transcript
    // and draft but refuses to send, saying so.
    void setPartnerReachable(bool reachable);
    bool partnerReachable() const { return m_reachable; }
    // The partner is no longer a contact: the transcript stays, with a note,
    // and nothing more can be sent from this window.
    void leaveReadOnly();

    // Replaces the input's whole text, as the web pages' channel does; the
    // text is not cut to the byte limit, and the caret goes to its end.
    void setSendText(const QString &text);

    // Closes the window and frees it later, once no handler of its own is
    // inside a nested event loop (a message box or the save dialog); such a
    // dialog is ended first.
    void destroyLater();

    const QList<TranscriptEntry> &transcript() const { return m_transcript; }

    // Texts that came since the user last turned to the window.
    int unreadCount() const { return m_unread; }

    // Shows stored entries of earlier conversations, set apart from the new
    // ones; only before the first new entry.
    void showEarlierHistory(const QList<HistoryEntry> &entries);
    // Scrolls to a stored entry shown above and selects it; false when it is
    // not in this window.
    bool showHistoryEntry(qint64 id);

Q_SIGNALS:
    // The user turned to the window (shown, or made active) while it had
    // unread texts; they count as read now.
    void seen();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createWidgets();
    void FormActivate();
    enum class EntryAge { New, Earlier };
    // time: when the entry was written; now for what happens in this window.
    void appendEntry(const QString &name, const QString &text, const QDateTime &time = QDateTime::currentDateTime(),
                     EntryAge age = EntryAge::New);
    // F6: between the transcript and the input.
    void switchPane();
    void focusTranscript();
    void reportNotSent();
    void markSeen();

    ConversationContext &m_context;
    QList<TranscriptEntry> m_transcript;
    bool m_flashOn = false;
    bool m_reachable = true;
    int m_unread = 0;
    // Stored entries shown above: their id and where each starts and ends.
    QHash<qint64, std::pair<int, int>> m_historyPositions;
};
