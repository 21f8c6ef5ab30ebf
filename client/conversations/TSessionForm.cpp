/*
 * Runs one conversation window: it sends the draft, shows what both sides wrote and marks arrivals
 * until the user looks. Sent, received and stored texts all go through appendEntry, which keeps
 * them in m_transcript and draws them in RichView1. m_unread counts texts that came while the
 * window was hidden, inactive or minimized; showing or activating it resets the count and emits
 * seen. m_reachable blocks sending while the connection or the contact is gone. The borrowed
 * context must outlive the window and must have sendOrDisconnect set; its other callbacks are
 * tested before use.
 */
#include "client/conversations/TSessionForm.h"

#include "client/conversations/ConversationContext.h"
#include "client/conversations/ConversationPayload.h"
#include "client/conversations/TranscriptSave.h"
#include "client/conversations/TranscriptView.h"
#include "client/messaging/LineFramer.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Art.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "common/ui/WindowHold.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShortcutEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In bytes, not characters: 80 bytes are 40 Hangul syllables or 80 Latin letters in code page 949.
// The first status text in createWidgets repeats the number and has to change with it.
constexpr qsizetype maxMessageBytes = 80;
constexpr int flashIntervalMs = 800;
// Unread texts are counted no further.
constexpr int maxUnread = 9999;

const QColor nameColour(128, 128, 128);
const QColor messageColour(0, 0, 0);
// Earlier conversations read as a quieter past.
const QColor earlierColour(96, 96, 160);

QFont transcriptFont()
{
    QFont font(u"굴림"_s);
    font.setPointSize(9);
    return font;
}

// Received and sent texts use CR LF, while appendEntry splits at LF alone: a CR left in would stay
// at the end of each line.
QString shownText(const QByteArray &crlfText)
{
    return Cp949::decodeLenient(crlfText).replace(u"\r\n"_s, u"\n"_s);
}

} // namespace

TSessionForm::TSessionForm(ConversationContext &context)
    : QWidget(nullptr, Qt::Window)
    , m_context(context)
{
    // A top-level window without a parent, so each has a taskbar entry of its own.
    setWindowTitle(u"문자 대화창"_s);
    QFont font(u"굴림"_s);
    font.setPixelSize(12);
    setFont(font);
    // Has to come first, as the focus below needs SendText to exist.
    createWidgets();
    SendText->setFocus(); // the window opens ready for typing
    LoadPosition();
}

TSessionForm::~TSessionForm()
{
    // Its notice would open nothing.
    if (m_context.notices.withdraw)
        m_context.notices.withdraw(LGN.UserPort);
    // The shared emoticon window may be open for this window, which it must not outlast.
    if (m_context.closeEmoticons)
        m_context.closeEmoticons();
}

void TSessionForm::createWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *menuBar = new QMenuBar(this);
    actSave = new QAction(u"대화내용 저장(&S)..."_s, this);
    actSave->setObjectName(u"actSave"_s);
    actClose = new QAction(u"닫기(&C)"_s, this);
    actClose->setObjectName(u"actClose"_s);
    QMenu *file = menuBar->addMenu(u"파일(&F)"_s);
    file->addAction(actSave);
    file->addSeparator();
    file->addAction(actClose);
    QMenu *help = menuBar->addMenu(u"도움말(&H)"_s);
    // The help and about actions are lent by the context and shared by the conversation windows.
    // Adding an action to a menu does not pass its ownership on.
    if (m_context.actHelp)
        help->addAction(m_context.actHelp);
    help->addSeparator();
    if (m_context.actAbout)
        help->addAction(m_context.actAbout);
    layout->setMenuBar(menuBar);

    auto *partnerPanel = new QWidget(this);
    auto *partnerLayout = new QHBoxLayout(partnerPanel);
    partnerLayout->setContentsMargins(4, 4, 4, 4);
    spSkinStdLabel1 = new QLabel(u"대화상대:"_s, partnerPanel);
    spSkinStdLabel1->setObjectName(u"spSkinStdLabel1"_s);
    idState = new QLabel(u"로그인 하십시오."_s, partnerPanel);
    idState->setObjectName(u"idState"_s);
    idState->setTextFormat(Qt::PlainText);
    QFont bold = idState->font();
    bold.setBold(true);
    idState->setFont(bold);
    partnerLayout->addWidget(spSkinStdLabel1);
    partnerLayout->addWidget(idState, 1);
    layout->addWidget(partnerPanel);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(10);
    splitter->setChildrenCollapsible(false);
    RichView1 = new TranscriptView(m_transcript, splitter);
    RichView1->setObjectName(u"RichView1"_s);
    RichView1->setAccessibleName(u"대화 내용"_s);
    RichView1->setReadOnly(true);
    RichView1->setOpenLinks(false);
    RichView1->setOpenExternalLinks(false);
    // The transcript just grows, so an undo history would keep a needless record of every entry.
    RichView1->setUndoRedoEnabled(false);
    // Set after setReadOnly, which chooses interaction flags of its own. Keyboard selection lets
    // the user move through the transcript after F6 or Escape.
    RichView1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *inputPanel = new QWidget(splitter);
    inputPanel->setMinimumHeight(10);
    auto *inputLayout = new QGridLayout(inputPanel);
    inputLayout->setContentsMargins(2, 2, 2, 2);
    ImtBtn = new QPushButton(u"이모티콘"_s, inputPanel);
    ImtBtn->setObjectName(u"ImtBtn"_s);
    ImtBtn->setIcon(Art::icon(u"emoticon"_s));
    SendText = new Cp949TextEdit(maxMessageBytes, inputPanel);
    SendText->setObjectName(u"SendText"_s);
    SendText->setAccessibleName(u"보낼 내용"_s);
    // Tab leaves the input instead of typing a tab character into the message.
    SendText->setTabChangesFocus(true);
    SendText->installEventFilter(this);
    SendBtn = new QPushButton(u"보내기(&S)"_s, inputPanel);
    SendBtn->setObjectName(u"SendBtn"_s);
    SendBtn->setFixedSize(83, 78);
    SendBtn->installEventFilter(this);
    inputLayout->addWidget(ImtBtn, 0, 0, Qt::AlignLeft);
    inputLayout->addWidget(SendText, 1, 0);
    inputLayout->addWidget(SendBtn, 0, 1, 2, 1, Qt::AlignBottom);
    splitter->addWidget(RichView1);
    splitter->addWidget(inputPanel);
    // Stretch factors and sizes go by position in the splitter: the transcript is 0 and takes the
    // extra height, the input is 1 and keeps its own. Adding the panes in another order would swap
    // this.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({300, 109});
    layout->addWidget(splitter, 1);

    auto *statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(true);
    spSkinStatusPanel1 = new QLabel(u"80자 남음"_s, statusBar);
    spSkinStatusPanel1->setObjectName(u"spSkinStatusPanel1"_s);
    spSkinStatusPanel1->setTextFormat(Qt::PlainText); // a refusal quotes what was typed
    statusBar->addWidget(spSkinStatusPanel1, 1);
    layout->addWidget(statusBar);

    Timer = new QTimer(this);
    Timer->setObjectName(u"Timer"_s);
    Timer->setInterval(flashIntervalMs);

    // User-interface handlers: a failure goes to the error box.
    connect(SendBtn, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
    connect(ImtBtn, &QPushButton::clicked, this, [this] { runGuarded([this] { ImtBtnClick(); }); });
    connect(actSave, &QAction::triggered, this, [this] { runGuarded([this] { actSaveExecute(); }); });
    connect(actClose, &QAction::triggered, this, [this] { runGuarded([this] { actCloseExecute(); }); });
    connect(SendText, &QPlainTextEdit::textChanged, this, [this] { runGuarded([this] { SendTextChange(); }); });
    // Composing and refusing are reported by signals of their own, so the counter has to follow
    // them as well as textChanged.
    connect(SendText, &Cp949TextEdit::composingChanged, this, [this] { runGuarded([this] { SendTextChange(); }); });
    connect(SendText, &Cp949TextEdit::refused, this, [this] { runGuarded([this] { SendTextChange(); }); });
    connect(Timer, &QTimer::timeout, this, &TSessionForm::TimerTimer);
    // With two panes, forward and backward are the same step, so both keys call switchPane.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &TSessionForm::switchPane);
}

bool TSessionForm::eventFilter(QObject *watched, QEvent *event)
{
    // A button's mnemonic clicks only after showing the button pressed for
    // 100 ms; Alt+S sends at once instead, since every message would wait.
    if (watched == SendBtn && event->type() == QEvent::Shortcut && SendBtn->isEnabled()
        && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        // The focus moves before the click, because a successful send ends by giving it back to
        // SendText.
        SendBtn->setFocus(Qt::ShortcutFocusReason);
        SendBtn->click();
        // The event ends here; passed on, it would make the button click a second time by itself.
        return true;
    }
    // Escape leaves the draft as it is and goes to the transcript, to read
    // what came in.
    if (watched == SendText && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        focusTranscript();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Used for a new window and to refresh an open one. UserPort is what FindSession compares and what
// outgoing lines are addressed with, so a refresh has to pass the same key.
void TSessionForm::SetPartner(const QByteArray &NickName, const QByteArray &Phone, const QByteArray &UserPort)
{
    LGN.NickName = NickName;
    LGN.Phone = Phone;
    LGN.UserPort = UserPort;
    idState->setText(Cp949::decodeLenient(NickName) + u" ["_s + Cp949::decodeLenient(Phone) + u"]"_s);
}

// Ten Hangul syllables are 20 bytes, so the status line then reads "60자 남음".
void TSessionForm::SendTextChange()
{
    // The syllable being composed counts: it is drawn, and it will be sent.
    QString counter = QString::number(maxMessageBytes - SendText->draftByteCount()) + u"자 남음"_s;
    // What was not taken is said beside the count, until the text changes.
    if (!SendText->refusal().isEmpty())
        counter += u" "_s + SendText->refusal();
    spSkinStatusPanel1->setText(counter);
}

void TSessionForm::setSendText(const QString &text)
{
    QString plain = text;
    SendText->setPlainText(plain.replace(u"\r\n"_s, u"\n"_s));
    // Ready to go on typing after what was handed over.
    SendText->moveCursor(QTextCursor::End);
}

// Checks the line length, the connection and the credit in this order before the message is
// written. The draft is cleared only after a successful write, so a failed send can be repeated by
// pressing the button again.
void TSessionForm::Button1Click()
{
    // The syllable still being composed is part of what the user sends.
    SendText->commitComposition();
    // Judged before anything is written: a line the server would refuse is
    // not sent, counted or shown.
    QString typed = SendText->toPlainText();
    // Each LF becomes CR LF first, because sentText replaces just that pair: the draft "a", line
    // break, "b" goes out as "a{}b".
    const QByteArray text = trimmed(Cp949::encode(typed.replace(QLatin1Char('\n'), u"\r\n"_s)));
    const QByteArray line = "H:" + LGN.UserPort + ':' + ConversationPayload::sentText(text);
    // Measures the whole line, prefix and partner key included, which the editor's own limit on
    // the text does not cover.
    if (line.size() > maxLineLength) {
        Dialogs::message(this, Dialogs::Icon::Information,
                         u"보낼 내용이 너무 길어 보낼 수 없습니다. 내용을 줄인 뒤 다시 보내십시오."_s);
        return;
    }

    if (!m_reachable) {
        reportNotSent();
        return;
    }
    // A failed write ends the connection, which is then restored: this
    // window stays, and its text with it.
    if (!m_context.sendOrDisconnect("RC:")) {
        reportNotSent();
        return;
    }
    // The count may fall below zero, but not past -10 by sending: at -9 a message still goes out
    // and leaves -10, and at -10 the next one is stopped here.
    if (m_context.connection.CashCount <= -10) {
        Dialogs::message(this, Dialogs::Icon::Information, u"충전건수가 부족합니다. 충전을 하시고 사용 하십시오"_s);
        // The message box ran a nested event loop, during which destroyAll may have ended this
        // window. Nothing of it may be used before this check.
        if (isGone(this))
            return;
        if (m_context.actMoney)
            m_context.actMoney->trigger();
        return;
    }

    // Puts the trimmed text back into the input, so what remains after a failed write is exactly
    // what was tried. A draft of blanks alone becomes empty and ends at the next check.
    SendText->setPlainText(shownText(text));
    if (text.isEmpty())
        return;

    if (!m_context.sendOrDisconnect(line)) {
        reportNotSent();
        return;
    }
    // Counted only once the line is written, so a failed attempt costs nothing.
    --m_context.connection.CashCount;
    const QString sender = Cp949::decodeLenient(m_context.connection.Userid);
    const QString shown = shownText(text);
    appendEntry(sender, shown);
    if (m_context.recordEntry)
        m_context.recordEntry(*this, true, sender, shown);
    // Clearing the text also fires textChanged, which brings the counter back to 80.
    SendText->clear();
    SendText->setFocus();
    // The result is ignored: the message itself is already written, shown and recorded, so there
    // is nothing to report as unsent.
    m_context.sendOrDisconnect("RC:");
}

void TSessionForm::reportNotSent()
{
    // The failed write may have ended the window itself, and a message box must not get it as a
    // parent then.
    if (isGone(this))
        return;
    Dialogs::message(this, Dialogs::Icon::Warning,
                     u"메시지 서버와 연결이 끊어져 보내지 못했습니다. 다시 연결되면 보내기를 다시 누르십시오. "
                     "쓴 내용은 그대로 남아 있습니다."_s);
}

// Passing false just sets the flag: the input stays editable, so the user can go on writing while
// the connection is restored. Passing true also undoes what leaveReadOnly locked.
void TSessionForm::setPartnerReachable(bool reachable)
{
    m_reachable = reachable;
    if (!reachable)
        return;
    SendText->setReadOnly(false);
    SendBtn->setEnabled(true);
    ImtBtn->setEnabled(true);
}

// The read-only input doubles as the sign that the notice was written, so repeated calls add it
// once. setPartnerReachable(true) clears that sign, and a later loss of the contact is noted
// again.
void TSessionForm::leaveReadOnly()
{
    m_reachable = false;
    if (SendText->isReadOnly())
        return; // noted already
    SendText->setReadOnly(true);
    SendBtn->setEnabled(false);
    ImtBtn->setEnabled(false);
    appendEntry(u"알림"_s, u"이 상대는 대화상대 목록에 더 이상 없어 이 창에서는 보낼 수 없습니다. "
                           "대화상대로 다시 추가하면 보낼 수 있습니다."_s);
}

// Counts the text, raises the sound and the notice, brings a hidden window to the taskbar where
// that is possible, and then adds the entry. For a muted partner the sound and the notice are left
// out, but the count, the flashing and the entry remain.
void TSessionForm::ReceiveText(const QByteArray &Text)
{
    const QString text = shownText(ConversationPayload::receivedText(Text));
    const ArrivalNotices &notices = m_context.notices;
    // A muted partner: only the window marks the arrival. The desktop's quiet
    // silences the tone; the notice keeps its own do-not-disturb.
    const bool muted = notices.muted && notices.muted(LGN.UserPort);
    const bool quiet = muted || (notices.quiet && notices.quiet());
    // Taken before showMinimized makes the window visible, since the steps below depend on the
    // state in which the text arrived.
    const bool hidden = !isVisible();
    const bool unnoticed = hidden || !isActiveWindow() || isMinimized();
    // Counted before the notice is raised, because ConversationController::markUnread does nothing
    // for a window with a count of zero.
    if (unnoticed && m_unread < maxUnread)
        ++m_unread;
    // Players fail quietly; the other notices go on regardless.
    if (hidden && !quiet && m_context.settings.Alram && notices.playSound)
        notices.playSound();
    // A hidden window is announced on any desktop. One that is visible but inactive or minimized
    // is announced just where it can't mark the arrival itself.
    if (!muted && notices.announce && (hidden || (unnoticed && !notices.windowMarksArrivals))) {
        // The user may open the notice after the window was freed; the guarded pointer is null by
        // then and the click does nothing.
        const QPointer<TSessionForm> self(this);
        notices.announce(LGN.UserPort, Cp949::decodeLenient(LGN.NickName), text, [self] {
            if (self)
                runGuarded([&self] { self->MSNPopUpClick(); });
        });
    }
    if (hidden && notices.windowMarksArrivals) {
        // Minimized on the taskbar, without taking the focus from elsewhere.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        // This leads to showEvent, which leaves the count alone because the window is minimized.
        showMinimized();
        // Reset at once, or the window would not take the focus when the user opens it later.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    // A window left unmapped has nothing to flash: its notice marks it.
    if (isVisible() && unnoticed)
        Timer->start();
    const QString sender = Cp949::decodeLenient(LGN.NickName);
    appendEntry(sender, text);
    if (m_context.recordEntry)
        m_context.recordEntry(*this, false, sender, text);
}

// Draws stored entries without recording them again, and remembers where each one lies for
// showHistoryEntry. The positions stay valid because later entries are added at the end.
void TSessionForm::showEarlierHistory(const QList<HistoryEntry> &entries)
{
    for (const HistoryEntry &entry : entries) {
        // The count includes the final block's end mark, so an empty document has 1 and the first
        // entry starts at 0. If that entry adds 20 characters, its range is 0 to 20 and the next
        // one starts at 20.
        const int start = RichView1->document()->characterCount() - 1;
        appendEntry(entry.sender + u" ("_s + historyTimeText(entry.time) + u")"_s, entry.text, entry.time,
                    EntryAge::Earlier);
        m_historyPositions.insert(entry.id, {start, RichView1->document()->characterCount() - 1});
    }
}

// Finds just the entries that showEarlierHistory loaded; texts sent or received in the open window
// have no id here and give false.
bool TSessionForm::showHistoryEntry(qint64 id)
{
    const auto found = m_historyPositions.constFind(id);
    if (found == m_historyPositions.cend())
        return false;
    QTextCursor cursor(RichView1->document());
    cursor.setPosition(found->first);
    // Keeping the anchor at the start selects the whole entry, which makes it stand out in the
    // transcript.
    cursor.setPosition(found->second, QTextCursor::KeepAnchor);
    RichView1->setTextCursor(cursor);
    RichView1->ensureCursorVisible();
    return true;
}

void TSessionForm::switchPane()
{
    if (RichView1->hasFocus())
        SendText->setFocus(Qt::ShortcutFocusReason);
    else
        focusTranscript();
}

void TSessionForm::focusTranscript()
{
    RichView1->setFocus(Qt::ShortcutFocusReason);
    RichView1->showLatestEntry();
}

// Adds one block for the name and one for each line of the text: "a", line break, "b" makes three
// blocks. An empty text still gets one empty line below the name.
void TSessionForm::appendEntry(const QString &name, const QString &text, const QDateTime &time, EntryAge age)
{
    const TranscriptEntry entry{name + u" :"_s, text.split(QLatin1Char('\n')), time};
    // Saving works from this list and not from the view, so an entry missing here would be missing
    // from the saved file.
    m_transcript.append(entry);

    // Plain text only: nothing in a message is read as markup or a link.
    QTextCursor cursor(RichView1->document());
    cursor.movePosition(QTextCursor::End);
    // One edit: the document lays out the new entry once, not after each of
    // its blocks and texts.
    cursor.beginEditBlock();
    const bool first = RichView1->document()->isEmpty();
    // Blocks count from 0, so the present count is the index of the block about to be added: with
    // three blocks, the name becomes block 3. An empty document already has block 0, which is
    // filled instead, so no blank line stands at the top.
    const int firstBlock = first ? 0 : RichView1->document()->blockCount();
    QTextCharFormat characters;
    characters.setFont(transcriptFont());

    QTextBlockFormat nameBlock;
    nameBlock.setTopMargin(4);
    characters.setForeground(nameColour);
    if (first)
        cursor.setBlockFormat(nameBlock);
    else
        cursor.insertBlock(nameBlock);
    cursor.setBlockCharFormat(characters);
    cursor.insertText(entry.name, characters);

    QTextBlockFormat messageBlock;
    messageBlock.setLeftMargin(8);
    characters.setForeground(age == EntryAge::Earlier ? earlierColour : messageColour);
    for (const QString &line : entry.lines) {
        cursor.insertBlock(messageBlock, characters);
        cursor.insertText(line, characters);
    }
    cursor.endEditBlock();
    // Done after the edit is closed, as the scroll range does not cover the new entry before it is
    // laid out.
    RichView1->verticalScrollBar()->setValue(RichView1->verticalScrollBar()->maximum());
    RichView1->entryAppended(firstBlock, !isActiveWindow());
}

void TSessionForm::ImtBtnClick()
{
    if (m_context.openEmoticons)
        m_context.openEmoticons(*this);
}

void TSessionForm::actSaveExecute()
{
    TranscriptSave::saveAs(this, m_transcript);
}

void TSessionForm::actCloseExecute()
{
    close();
}

void TSessionForm::closeEvent(QCloseEvent *event)
{
    // FormClose: only hidden; transcript, partner and place in the list stay.
    SavePosition();
    event->accept();
}

void TSessionForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The same event comes when the window loses activation, so the present state decides.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        runGuarded([this] { FormActivate(); });
}

void TSessionForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown minimized on the taskbar it is not looked at yet.
    if (!isMinimized())
        markSeen();
}

void TSessionForm::markSeen()
{
    if (m_unread == 0)
        return;
    // Reset before the signal, because the controller's handler reads the count while seen is
    // emitted and has to find 0.
    m_unread = 0;
    Q_EMIT seen();
}

// The user has turned to this window, so everything that called for attention ends. The flashing
// is not stopped here: TimerTimer ends it at its next tick.
void TSessionForm::FormActivate()
{
    markSeen();
    if (m_context.notices.stopSound)
        m_context.notices.stopSound();
    if (m_context.notices.withdraw)
        m_context.notices.withdraw(LGN.UserPort);
    SavePosition();
}

void TSessionForm::TimerTimer()
{
    if (isActiveWindow() && !isMinimized()) {
        Timer->stop();
        m_flashOn = false;
        return;
    }
    // Every second tick asks for attention: starting from off, the alerts come 800 ms and 2400 ms
    // after the start, then every 1600 ms until the window is active.
    m_flashOn = !m_flashOn;
    if (m_flashOn)
        QApplication::alert(this);
}

// Runs when the user opens the notice. showNormal serves both a hidden and a minimized window, and
// the resulting show and activation clear the unread count.
void TSessionForm::MSNPopUpClick()
{
    if (m_context.notices.stopSound)
        m_context.notices.stopSound();
    showNormal();
    raise();
    activateWindow();
}

void TSessionForm::LoadPosition()
{
    if (m_context.loadPosition)
        m_context.loadPosition(*this);
}

void TSessionForm::SavePosition()
{
    if (m_context.savePosition)
        m_context.savePosition(*this);
}

// Ends the window without deleting it on the spot, since one of its handlers may still be waiting
// in a message box. A second call finds it gone and returns.
void TSessionForm::destroyLater()
{
    if (isGone(this))
        return;
    // End this window's own dialogs, so their nested loops return.
    for (QDialog *dialog : findChildren<QDialog *>())
        dialog->reject();
    // Comes after the dialogs were rejected; handlers that return from their nested loops test
    // isGone before they use the window again.
    closeForGood(this);
}
