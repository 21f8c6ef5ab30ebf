#include "client/groupsend/TGroupSend.h"

#include "client/groupsend/GroupSendLine.h"
#include "client/groupsend/MinuteSpinBox.h"
#include "client/messaging/LineFramer.h"
#include "client/messaging/TBRV.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Art.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A list item with the recipient entry it owns; moving the item moves the entry.
class RecipientItem : public QListWidgetItem
{
public:
    explicit RecipientItem(ABuddy entry)
        : QListWidgetItem(Cp949::decodeLenient(entry.NickName))
        , Entry(std::move(entry))
    {
    }

    ABuddy Entry;
};

RecipientItem *recipientAt(QListWidget *list, int row)
{
    return static_cast<RecipientItem *>(list->item(row));
}

// Moves the selected items of from to the end of to, in order; the others keep
// their order. The list is taken apart and put together again in one pass:
// moving item by item would renumber the rest of the list for every move.
void moveSelected(QListWidget *from, QListWidget *to, const std::function<void(ABuddy &)> &onMove)
{
    QList<QListWidgetItem *> keep;
    QList<QListWidgetItem *> move;
    while (from->count() > 0) {
        QListWidgetItem *item = from->item(from->count() - 1);
        const bool selected = item->isSelected();
        from->takeItem(from->count() - 1);
        (selected ? move : keep).prepend(item);
    }
    for (QListWidgetItem *item : std::as_const(keep))
        from->addItem(item);
    for (QListWidgetItem *item : std::as_const(move)) {
        onMove(static_cast<RecipientItem *>(item)->Entry);
        to->addItem(item);
    }
}

bool showsText(const QListWidget *list, const QString &text)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() == text)
            return true;
    return false;
}

QLabel *labelFor(const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isBlankOrControl);
}

} // namespace

TGroupSend::TGroupSend(TBRV &connection, Send sendOrDisconnect, Clock clock, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_sendOrDisconnect(std::move(sendOrDisconnect))
    , m_clock(std::move(clock))
{
    setObjectName(u"TGroupSend"_s);
    setWindowTitle(u"그룹 전송"_s);
    setWindowFlags(Dialogs::windowFlags);
    setModal(true);
    QFont font(u"굴림"_s);
    font.setPixelSize(12);
    setFont(font);
    createControls();
    // The designed size, unless the fonts at hand need more to show every text whole.
    setFixedSize(QSize(652, 333).expandedTo(minimumSizeHint()));
}

void TGroupSend::createControls()
{
    auto *contacts = new QGroupBox(u"대화 상대"_s, this);
    lbxUserList = new QListWidget(contacts);
    auto *contactsLayout = new QVBoxLayout(contacts);
    contactsLayout->addWidget(labelFor(u"대화 상대"_s, lbxUserList, contacts));
    contactsLayout->addWidget(lbxUserList);

    Button1 = new QPushButton(u"추가 >>"_s, this);
    Button2 = new QPushButton(u"<< 삭제"_s, this);
    auto *moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(Button1);
    moveButtons->addWidget(Button2);
    moveButtons->addStretch();

    lbxSendList = new QListWidget(this);
    edPhone = new QLineEdit(this);
    Button4 = new QPushButton(u"추가(&A)"_s, this);
    auto *typedRow = new QHBoxLayout;
    typedRow->addWidget(labelFor(u"받는 사람 번호"_s, edPhone, this));
    typedRow->addWidget(edPhone);
    typedRow->addWidget(Button4);

    auto *senderBox = new QGroupBox(u"보내는 사람"_s, this);
    edSendPhone = new QLineEdit(senderBox);
    edSendPhone->setEnabled(false);
    auto *senderLayout = new QHBoxLayout(senderBox);
    senderLayout->addWidget(labelFor(u"보내는 번호"_s, edSendPhone, senderBox));
    senderLayout->addWidget(edSendPhone);

    auto *recipients = new QVBoxLayout;
    recipients->addWidget(labelFor(u"받는 사람"_s, lbxSendList, this));
    recipients->addWidget(lbxSendList);
    recipients->addLayout(typedRow);
    recipients->addWidget(senderBox);

    for (QListWidget *list : {lbxUserList, lbxSendList}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // One line of text each: thousands of contacts are laid out without measuring each.
        list->setUniformItemSizes(true);
    }
    // A list view takes no name from its label.
    lbxUserList->setAccessibleName(u"대화 상대"_s);
    lbxSendList->setAccessibleName(u"받는 사람"_s);
    // Digits only, at most 11: what a mobile number can be (also when pasted).
    for (QLineEdit *number : {edPhone, edSendPhone})
        number->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,11}"_s), number));

    SendRes = new QGroupBox(u"예약 전송"_s, this);
    SendRes->setCheckable(true);
    SendDate = new QDateEdit(SendRes);
    SendDate->setDisplayFormat(QLocale::system().dateFormat(QLocale::LongFormat));
    SendDate->setCalendarPopup(true);
    SendDate->setAccessibleName(u"예약 날짜"_s);
    SendTime = new QComboBox(SendRes);
    for (int hour = 0; hour < 24; ++hour)
        SendTime->addItem(QString::number(hour));
    SendMin = new MinuteSpinBox(SendRes);
    auto *reservedLayout = new QGridLayout(SendRes);
    reservedLayout->addWidget(SendDate, 0, 0, 1, 4);
    reservedLayout->addWidget(SendTime, 1, 0);
    reservedLayout->addWidget(labelFor(u"시"_s, SendTime, SendRes), 1, 1);
    reservedLayout->addWidget(SendMin, 1, 2);
    reservedLayout->addWidget(labelFor(u"분"_s, SendMin, SendRes), 1, 3);

    ReservedMsg = new QPushButton(u"예약 내용 보기"_s, this);
    Button3 = new QPushButton(Art::icon(u"emoticon"_s), u"이모티콘"_s, this);
    auto *pageButtons = new QHBoxLayout;
    pageButtons->addWidget(ReservedMsg);
    pageButtons->addWidget(Button3);

    SendText = new Cp949TextEdit(maxTextBytes, this);
    SendText->setAccessibleName(u"전송 내용"_s);
    SendText->setTabChangesFocus(true);
    SendLeft = new QLabel(u"80자 남음"_s, this);
    SendLeft->setTextFormat(Qt::PlainText); // a refusal quotes what was typed
    SendBtn = new QPushButton(u"예약(즉시) 전송(&S)"_s, this);
    Button5 = new QPushButton(u"닫기"_s, this);
    auto *sendButtons = new QHBoxLayout;
    sendButtons->addWidget(SendBtn);
    sendButtons->addWidget(Button5);

    auto *message = new QVBoxLayout;
    message->addWidget(SendRes);
    message->addLayout(pageButtons);
    message->addWidget(SendText, 1);
    message->addWidget(SendLeft);
    message->addLayout(sendButtons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(contacts, 3);
    layout->addLayout(moveButtons);
    layout->addLayout(recipients, 4);
    layout->addLayout(message, 4);

    const std::pair<QObject *, const char16_t *> names[] = {
        {lbxUserList, u"lbxUserList"}, {Button1, u"Button1"},   {Button2, u"Button2"},
        {lbxSendList, u"lbxSendList"}, {edPhone, u"edPhone"},   {Button4, u"Button4"},
        {edSendPhone, u"edSendPhone"}, {SendRes, u"SendRes"},   {SendDate, u"SendDate"},
        {SendTime, u"SendTime"},       {SendMin, u"SendMin"},   {ReservedMsg, u"ReservedMsg"},
        {Button3, u"Button3"},         {SendText, u"SendText"}, {SendLeft, u"SendLeft"},
        {SendBtn, u"SendBtn"},         {Button5, u"Button5"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromUtf16(name));

    // Enter in a box adds or sends nothing by itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connectGuarded(Button1, &TGroupSend::Button1Click);
    connectGuarded(Button2, &TGroupSend::Button2Click);
    connectGuarded(Button4, &TGroupSend::Button4Click);
    connectGuarded(SendBtn, &TGroupSend::SendBtnClick);
    connectGuarded(ReservedMsg, &TGroupSend::ReservedMsgClick);
    connectGuarded(Button3, &TGroupSend::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(SendRes, &QGroupBox::toggled, this, &TGroupSend::SendResClick);
    connect(SendText, &QPlainTextEdit::textChanged, this, &TGroupSend::SendTextChange);
    connect(SendText, &Cp949TextEdit::composingChanged, this, &TGroupSend::SendTextChange);
    connect(SendText, &Cp949TextEdit::refused, this, &TGroupSend::SendTextChange);
}

void TGroupSend::connectGuarded(QPushButton *button, void (TGroupSend::*handler)())
{
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

bool TGroupSend::event(QEvent *event)
{
    // Once, when the window opens: proposed again after each of its own
    // message boxes, it would undo the user's choice of time and kind of send.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QDialog::event(event);
}

void TGroupSend::addContact(const ABuddy &contact)
{
    ABuddy entry;
    entry.GroupNum = fromContacts;
    entry.NickName = contact.NickName;
    entry.UserPort = contact.UserPort;
    lbxUserList->addItem(new RecipientItem(std::move(entry)));
}

void TGroupSend::replaceText(const QString &text)
{
    SendText->setPlainText(text);
    // Ready to go on typing after what was handed over.
    SendText->moveCursor(QTextCursor::End);
}

void TGroupSend::FormActivate()
{
    const QDateTime now = m_clock();
    SendDate->setDate(now.date());
    SendTime->setCurrentIndex(now.time().hour());
    // The hour is not advanced: at 14:55 the proposal is 14:59.
    SendMin->setMinute(std::min(now.time().minute() + 10, 59));
    SendRes->setChecked(true);
    SendResClick();
    lbxUserList->selectAll();
}

void TGroupSend::SendResClick()
{
    const bool reserved = SendRes->isChecked();
    for (QWidget *box :
         {static_cast<QWidget *>(SendDate), static_cast<QWidget *>(SendTime), static_cast<QWidget *>(SendMin)})
        box->setEnabled(reserved);
}

void TGroupSend::Button1Click()
{
    moveSelected(lbxUserList, lbxSendList, [](ABuddy &entry) { entry.GroupNum = fromContacts; });
}

void TGroupSend::Button2Click()
{
    // The entry keeps its kind.
    moveSelected(lbxSendList, lbxUserList, [](ABuddy &) {});
}

void TGroupSend::Button4Click()
{
    const QString number = edPhone->text();
    if (!GroupSendLine::isMobileNumber(number)) {
        Dialogs::message(this, Dialogs::Icon::Critical, u"핸드폰 번호 오류"_s);
        return;
    }
    if (showsText(lbxSendList, number) || showsText(lbxUserList, number))
        return;
    ABuddy entry;
    entry.GroupNum = typed;
    entry.NickName = Cp949::encode(number);
    entry.UserPort = entry.NickName;
    lbxSendList->addItem(new RecipientItem(std::move(entry)));
    edPhone->clear();
    edPhone->setFocus();
    edSendPhone->setEnabled(true);
    if (edSendPhone->text().isEmpty()) {
        Dialogs::message(this, Dialogs::Icon::Information, u"보내는 핸드폰 번호를 입력해 주십시오"_s);
        edSendPhone->setFocus();
    }
}

void TGroupSend::SendTextChange()
{
    // The syllable being composed counts: it is drawn, and it will be sent.
    QString counter = u" "_s + QString::number(maxTextBytes - SendText->draftByteCount()) + u"자 남음"_s;
    // What was not taken is said beside the count, until the text changes.
    if (!SendText->refusal().isEmpty())
        counter += u" "_s + SendText->refusal();
    SendLeft->setText(counter);
}

void TGroupSend::SendBtnClick()
{
    // The syllable still being composed is part of what the user sends.
    SendText->commitComposition();
    const QString text = SendText->toPlainText();
    if (isBlank(text)) {
        Dialogs::message(this, Dialogs::Icon::Information, u"전송 내용을 입력 하십시오"_s);
        return;
    }
    if (lbxSendList->count() == 0) {
        Dialogs::message(this, Dialogs::Icon::Information, u"받을 사람을 추가 하십시오."_s);
        return;
    }

    QStringList shown;
    QByteArray recipients;
    bool anyTyped = false;
    for (int row = 0; row < lbxSendList->count(); ++row) {
        const RecipientItem *item = recipientAt(lbxSendList, row);
        shown.append(item->text());
        if (row > 0)
            recipients += ',';
        recipients += item->Entry.UserPort;
        anyTyped = anyTyped || item->Entry.GroupNum == typed;
    }
    if (anyTyped && !GroupSendLine::isMobileNumber(edSendPhone->text())) {
        Dialogs::message(this, Dialogs::Icon::Information, u"보내는 사람 핸드폰 번호 오류"_s);
        return;
    }
    const bool reserved = SendRes->isChecked();
    if (reserved && SendMin->text().isEmpty()) {
        Dialogs::message(this, Dialogs::Icon::Information, u"예약 시간의 분을 입력 하십시오."_s);
        return;
    }
    // A minute above 59 still being typed becomes 59, as when the box loses the focus.
    SendMin->interpretText();
    const QByteArray sender = anyTyped ? Cp949::encode(edSendPhone->text()) : QByteArray("0");
    const QByteArray wire = GroupSendLine::wireText(text);
    const QByteArray line =
        reserved ? GroupSendLine::reserved(sender, recipients, SendDate->date(), Cp949::encode(SendTime->currentText()),
                                           Cp949::encode(SendMin->text()), wire)
                 : GroupSendLine::immediate(sender, recipients, wire);
    if (line.size() > maxLineLength) {
        Dialogs::message(this, Dialogs::Icon::Information,
                         u"받는 사람이 너무 많거나 내용이 너무 길어 보낼 수 없습니다. 받는 사람을 나누거나 내용을 "
                         u"줄인 뒤 다시 보내십시오."_s);
        return;
    }

    // Each recipient costs one of the prepaid sends. Refused here rather than
    // by the server, so the user learns why and what to do before anything goes.
    const qsizetype count = lbxSendList->count();
    const bool countKnown = m_connection.cashCountReported;
    if (countKnown && count > m_connection.CashCount) {
        Dialogs::message(this, Dialogs::Icon::Information,
                         u"충전건수가 부족합니다. %1명에게 보내려면 %1건이 필요하지만 남은 충전건수는 %2건입니다. "
                         u"이 창을 닫고 파일 → 충전하기에서 충전한 뒤 다시 보내십시오."_s.arg(count)
                             .arg(m_connection.CashCount));
        return;
    }

    QString question;
    if (reserved) {
        question = u"예약 전송을 시작 하시겠습니까?\n\n예약 시간 : "_s
                   + QLocale::system().toString(SendDate->date(), QLocale::ShortFormat) + u' ' + SendTime->currentText()
                   + u':' + SendMin->text() + u"\n받는 사람 : "_s + GroupSendLine::summary(shown);
        m_connection.CmdType = "PP";
    } else {
        question = u"즉시 전송을 시작 하시겠습니까?\n\n받는 사람 : "_s + GroupSendLine::summary(shown);
        m_connection.CmdType = "PS";
    }
    // Before the first report of this sign-in the count is unknown: the question
    // then leaves the cost out rather than name a stale or made-up count.
    if (countKnown)
        question +=
            u"\n\n%1명에게 보냅니다. 충전건수 %2건 중 %1건이 차감됩니다."_s.arg(count).arg(m_connection.CashCount);
    question += u'\n';
    if (Dialogs::message(this, Dialogs::Icon::Information, question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Not sent: the window and its text stay for another try.
    if (m_connection.State != LoggedIn || !m_sendOrDisconnect(line)) {
        Dialogs::message(this, Dialogs::Icon::Critical,
                         u"연결이 끊어져 전송하지 못했습니다. 다시 로그인한 뒤 전송하십시오."_s);
        return;
    }
    accept();
}

void TGroupSend::ReservedMsgClick()
{
    Q_EMIT reservedPageRequested();
}

void TGroupSend::Button3Click()
{
    Q_EMIT emoticonPageRequested();
}
