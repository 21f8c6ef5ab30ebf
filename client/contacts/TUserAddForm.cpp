/*
 * Builds one fixed-size dialog for adding, confirming and editing a contact. The constructor
 * creates the same controls in each mode, then hides or locks those the mode does not use. Showing
 * the dialog leads to FormShow, which sets the focus and, for a confirmation, disables OK and
 * starts DelayTimer; its timeout enables OK again. OK and cancel just accept or reject: the
 * entered values are neither stored nor sent here.
 */
#include "client/contacts/TUserAddForm.h"

#include "client/contacts/ListNameValidator.h"
#include "common/ui/Dialogs.h"
#include "common/ui/InputMethodGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString captionFor(int mode)
{
    switch (mode) {
    case TUserAddForm::ConfirmMode:
        return u"대화 상대 추가 확인"_s;
    case TUserAddForm::EditMode:
        return u"대화 상대 등록정보"_s;
    default:
        return u"대화 상대 추가"_s;
    }
}

// Hands back the pointer with its own type, so a control can be created and named in one
// expression of the constructor's initializer list.
template <typename Widget>
Widget *named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Every control is created with the dialog as its parent, so Qt frees them together with it. Mode
// comes first, since the body picks the caption and the visible controls by it.
TUserAddForm::TUserAddForm(int mode, QWidget *parent)
    : QDialog(parent)
    , Mode(mode)
    , Label2(named(new QLabel(u"핸드폰 번호 ('-' 없음) "_s, this), u"Label2"_s))
    , cbNation(named(new QComboBox(this), u"cbNation"_s))
    , cbPreNum(named(new QComboBox(this), u"cbPreNum"_s))
    , edNumber(named(new QLineEdit(this), u"edNumber"_s))
    , Label3(named(new QLabel(u"핸드폰 사용자 닉네임"_s, this), u"Label3"_s))
    , edNickName(named(new QLineEdit(this), u"edNickName"_s))
    , cbSendMsg(
          named(new QCheckBox(u"핸드폰으로 회원님이 메신저에 등록하였음을 자동으로 알립니다."_s, this), u"cbSendMsg"_s))
    , lbVtNumber(named(new QLabel(u"핸드폰 사용자 가상번호"_s, this), u"lbVtNumber"_s))
    , edVtNumber(named(new QLineEdit(this), u"edVtNumber"_s))
    , info(named(new QLabel(this), u"info"_s))
    , OkBtn(named(new QPushButton(u"확인"_s, this), u"OkBtn"_s))
    , Button2(named(new QPushButton(u"취소"_s, this), u"Button2"_s))
    , DelayTimer(named(new QTimer(this), u"DelayTimer"_s))
{
    setWindowTitle(captionFor(Mode));
    setWindowFlags(Dialogs::windowFlags);
    QFont font(u"굴림"_s);
    font.setPixelSize(12);
    setFont(font);

    for (QLabel *label : {Label2, Label3, lbVtNumber, info})
        label->setTextFormat(Qt::PlainText);
    Label2->setBuddy(edNumber);
    Label3->setBuddy(edNickName);
    lbVtNumber->setBuddy(edVtNumber);

    cbNation->addItem(u"한국"_s);
    cbNation->setFocusPolicy(Qt::ClickFocus);
    cbPreNum->addItems({u"010"_s, u"011"_s, u"016"_s, u"017"_s, u"018"_s, u"019"_s});
    edNumber->setMaxLength(8);
    // The pattern also matches an empty string, so an accepted dialog can still come back without
    // a number.
    edNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), edNumber));
    // The limit is in bytes: a Hangul syllable takes two in code page 949, so 64 bytes hold 32
    // syllables or 64 Latin letters.
    edNickName->setValidator(new ListNameValidator(maxNickNameBytes, edNickName));
    for (QLineEdit *edit : {edNumber, edNickName})
        InputMethodGuard::install(edit);
    cbSendMsg->setChecked(true);
    edVtNumber->setReadOnly(true);
    QPalette face = edVtNumber->palette();
    // The field can't be edited, so its background takes the button colour and it doesn't look
    // like an input.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    edVtNumber->setPalette(face);
    info->setText(u"신규등록 확인메세지를 전송하였습니다.\n"
                  u"신규등록을 완료하려면 5초후 확인 버튼을 눌러 정상적으로\n"
                  u"전송을 완료해야 합니다.\n"
                  u"\n"
                  u"만약 이 창이 반복하여 여러번 나타나면 핸드폰이 커져있거나 \n"
                  u"번호에 문제가 있을 수 있으며 취소후 재시도 하시기 바랍니다."_s);
    DelayTimer->setInterval(5000);

    auto *number = new QHBoxLayout;
    number->addWidget(cbNation);
    number->addWidget(cbPreNum);
    number->addWidget(edNumber, 1);
    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addLayout(number, 0, 1);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(edNickName, 1, 1);
    // The check box and the virtual number share grid row 2. They don't collide because the first
    // is visible just when adding and the second just when not adding.
    fields->addWidget(cbSendMsg, 2, 0, 1, 2);
    fields->addWidget(lbVtNumber, 2, 0);
    fields->addWidget(edVtNumber, 2, 1);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(bevel);
    layout->addWidget(info);
    layout->addStretch();
    layout->addLayout(buttons);

    // One chain serves all modes, since Qt passes over hidden and disabled controls when tabbing.
    setTabOrder(cbPreNum, edNumber);
    setTabOrder(edNumber, edNickName);
    setTabOrder(edNickName, cbSendMsg);
    setTabOrder(cbSendMsg, edVtNumber);
    setTabOrder(edVtNumber, OkBtn);
    setTabOrder(OkBtn, Button2);

    const bool adding = Mode == AddMode;
    const bool confirming = Mode == ConfirmMode;
    cbSendMsg->setVisible(adding);
    lbVtNumber->setVisible(!adding);
    edVtNumber->setVisible(!adding);
    info->setVisible(confirming);
    if (confirming) {
        // Everything shows the pending addition; only OK and cancel act.
        cbNation->setEnabled(false);
        cbPreNum->setEnabled(false);
        edNumber->setReadOnly(true);
        edNickName->setReadOnly(true);
    }
    // The designed size unless the fonts at hand need more; the notice needs the taller form.
    setFixedSize(QSize(395, confirming ? 250 : 135).expandedTo(minimumSizeHint()));
    move(385, 288);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DelayTimer, &QTimer::timeout, this, &TUserAddForm::DelayTimerTimer);
}

// Runs on each show, not once per dialog: a confirmation that is hidden and shown again waits the
// full five seconds anew.
void TUserAddForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TUserAddForm::FormShow()
{
    // Has no effect in a confirmation, where the constructor disabled this box.
    cbPreNum->setFocus();
    // Only a confirmation holds OK back, so the phone has time to get the message.
    if (Mode == ConfirmMode) {
        OkBtn->setEnabled(false);
        DelayTimer->start();
    }
}

// A QTimer repeats unless told otherwise, so it is stopped after its first timeout.
void TUserAddForm::DelayTimerTimer()
{
    OkBtn->setEnabled(true);
    DelayTimer->stop();
}
