#pragma once

#include "client/contacts/ContactRecords.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>

class Cp949TextEdit;
class MinuteSpinBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TBRV;

// The group-send window: one text to contacts and typed mobile numbers, at
// once ("PS:") or at a reserved date and time ("PP:"). Modal; it writes its
// line through the connection and closes. Each recipient costs one recharge:
// the question names the cost, and a send the count cannot cover is refused. Every list item carries its own
// copy of a recipient entry (ABuddy: GroupNum the kind, NickName the shown
// text, UserPort the key sent).
class TGroupSend : public QDialog
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    // The connection's sendOrDisconnect; tests put a failing writer in its place.
    using Send = std::function<bool(const QByteArray &)>;

    // Entry kinds.
    static constexpr std::int32_t fromContacts = 0;
    static constexpr std::int32_t typed = 1;
    static constexpr qsizetype maxTextBytes = 80;

    TGroupSend(TBRV &connection, Send sendOrDisconnect, Clock clock, QWidget *parent = nullptr);

    // Appends a contact of the contact list to lbxUserList.
    void addContact(const ABuddy &contact);
    // Replaces the text as a web page hands it over: not cut to the limit; the
    // caret goes to its end.
    void replaceText(const QString &text);

    QListWidget *lbxUserList;
    QPushButton *Button1;
    QPushButton *Button2;
    QListWidget *lbxSendList;
    QLineEdit *edPhone;
    QPushButton *Button4;
    QLineEdit *edSendPhone;
    QGroupBox *SendRes; // its check mark heads the group box
    QDateEdit *SendDate;
    QComboBox *SendTime;
    MinuteSpinBox *SendMin;
    QPushButton *ReservedMsg;
    QPushButton *Button3;
    Cp949TextEdit *SendText;
    QLabel *SendLeft;
    QPushButton *SendBtn;
    QPushButton *Button5;
    // The emoticon page's window, owned by this window and freed with it.
    QPointer<QWidget> GroupEmoticonForm;

Q_SIGNALS:
    // The emoticon page for this window, and the list of reserved sends.
    void emoticonPageRequested();
    void reservedPageRequested();

protected:
    bool event(QEvent *event) override;

private:
    void createControls();
    void FormActivate();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void SendResClick();
    void SendTextChange();
    void SendBtnClick();
    void ReservedMsgClick();
    void Button3Click();
    void connectGuarded(QPushButton *button, void (TGroupSend::*handler)());

    TBRV &m_connection;
    Send m_sendOrDisconnect;
    Clock m_clock;
    bool m_activated = false;
};
