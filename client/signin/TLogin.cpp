#include "client/signin/TLogin.h"

#include "common/Cp949.h"
#include "common/ui/Cp949Validator.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *linkLabel(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(u"<a href=\"#\" style=\"color:blue\">"_qs + caption + u"</a>"_qs, parent);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return label;
}

QLabel *boldLabel(const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TLogin::TLogin(const QString &webHost, PageOpener openPage, QWidget *parent)
    : QDialog(parent)
    , Userid(new QLineEdit(this))
    , Password(new QLineEdit(this))
    , AutoLogin(new QCheckBox(u"자동 로그인"_qs, this))
    , savepassword(new QCheckBox(u"암호 저장"_qs, this))
    , btnOK(new QPushButton(u"확인"_qs, this))
    , Button2(new QPushButton(u"취소"_qs, this))
    , NewMember(linkLabel(u"회원가입"_qs, this))
    , FindMember(linkLabel(u"아이디,암호 찾기"_qs, this))
    , webHost(webHost)
    , openPage(std::move(openPage))
{
    setWindowTitle(u"Brastovel 로그인"_qs);
    Userid->setObjectName(u"Userid"_qs);
    Password->setObjectName(u"Password"_qs);
    Password->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {Userid, Password})
        edit->setValidator(new Cp949Validator(MaxCredentialBytes, edit));

    // Enter signs in only from the password box.
    btnOK->setAutoDefault(false);
    Button2->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(boldLabel(u"아이디(&N):"_qs, Userid, this), 0, 0);
    fields->addWidget(Userid, 0, 1);
    fields->addWidget(boldLabel(u"암호(&P):"_qs, Password, this), 1, 0);
    fields->addWidget(Password, 1, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(AutoLogin);
    checks->addWidget(savepassword);
    checks->addStretch();
    fields->addLayout(checks, 2, 1);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(NewMember);
    bottom->addWidget(FindMember);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(bevel);
    layout->addLayout(bottom);
    setFixedSize(sizeHint().expandedTo(QSize(290, 143)));

    connect(Userid, &QLineEdit::textChanged, this, &TLogin::UseridChange);
    connect(Password, &QLineEdit::textChanged, this, &TLogin::PasswordChange);
    connect(Password, &QLineEdit::returnPressed, btnOK, &QPushButton::click);
    connect(AutoLogin, &QCheckBox::toggled, this, &TLogin::AutoLoginClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewMember, &QLabel::linkActivated, this, &TLogin::NewMemberClick);
    connect(FindMember, &QLabel::linkActivated, this, &TLogin::FindMemberClick);
}

void TLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TLogin::bothLongEnough() const
{
    // Text set from code bypasses the validator; what cannot be encoded counts as too short.
    const auto longEnough = [](const QString &text) {
        return Cp949::canEncode(text) && Cp949::byteLength(text) > 2;
    };
    return longEnough(Userid->text()) && longEnough(Password->text());
}

void TLogin::FormActivate()
{
    if (!Userid->text().isEmpty())
        Password->setFocus();
    UseridChange();
}

void TLogin::UseridChange()
{
    const bool enable = bothLongEnough();
    AutoLogin->setEnabled(enable);
    savepassword->setEnabled(enable);
}

void TLogin::PasswordChange()
{
    const bool enable = bothLongEnough();
    AutoLogin->setEnabled(enable);
    savepassword->setEnabled(enable);
    if (!enable) {
        AutoLogin->setChecked(false);
        savepassword->setChecked(false);
    }
}

void TLogin::AutoLoginClick(bool checked)
{
    if (checked)
        savepassword->setChecked(true);
    else
        savepassword->setEnabled(true);
}

void TLogin::NewMemberClick()
{
    openPage(QUrl(webHost + u"/zuserform.asp"_qs));
}

void TLogin::FindMemberClick()
{
    openPage(QUrl(webHost + u"/zuserchk.asp"_qs));
}
