/*
 * Builds a fixed-size sign-in dialog in code and keeps its two check boxes in step with its two
 * text boxes. Each change of either text measures both in code page 949 bytes and enables the
 * check boxes only while both are long enough; showing the dialog takes the same measure. The two
 * buttons merely end the dialog with accept or reject, while the two links hand an address to the
 * opener given by the caller and leave the dialog open.
 */
#include "client/signin/TLogin.h"

#include "common/Cp949.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Cp949Validator.h"
#include "common/ui/Dialogs.h"
#include "common/ui/InputMethodGuard.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

ClickLabel *linkLabel(const QString &name, const QString &caption, QWidget *parent)
{
    // Plain text drawn as a link: the label itself is the one thing Tab,
    // Enter, Space and the mouse reach.
    auto *label = new ClickLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The & in a caption works as a shortcut only through the buddy: with "암호(&P):", Alt+P moves the
// focus to the password box.
QLabel *boldLabel(const QString &name, const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Qt's default Tab order is the order of construction, so reordering these members also changes
// how Tab walks the dialog.
TLogin::TLogin(const QString &webHost, PageOpener openPage, QWidget *parent)
    : QDialog(parent, Dialogs::windowFlags)
    , Userid(new QLineEdit(this))
    , Password(new QLineEdit(this))
    , AutoLogin(new QCheckBox(u"자동 로그인"_s, this))
    , savepassword(new QCheckBox(u"암호 저장"_s, this))
    , btnOK(new QPushButton(u"확인"_s, this))
    , Button2(new QPushButton(u"취소"_s, this))
    , NewMember(linkLabel(u"NewMember"_s, u"회원가입"_s, this))
    , FindMember(linkLabel(u"FindMember"_s, u"아이디,암호 찾기"_s, this))
    , m_webHost(webHost)
    , m_openPage(std::move(openPage))
{
    setObjectName(u"TLogin"_s);
    setWindowTitle(u"Brastovel 로그인"_s);
    Userid->setObjectName(u"Userid"_s);
    Password->setObjectName(u"Password"_s);
    AutoLogin->setObjectName(u"AutoLogin"_s);
    savepassword->setObjectName(u"savepassword"_s);
    btnOK->setObjectName(u"btnOK"_s);
    Button2->setObjectName(u"Button2"_s);
    Password->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style's own mask character is.
    Password->setStyleSheet(u"lineedit-password-character: 42"_s);
    for (QLineEdit *edit : {Userid, Password})
        edit->setValidator(new Cp949Validator(maxCredentialBytes, edit));
    InputMethodGuard::install(Userid);
    // After the echo mode, which sets the input method's attribute itself.
    InputMethodGuard::install(Password, InputMethodGuard::Kind::Password);

    // Enter signs in only from the password box.
    btnOK->setAutoDefault(false);
    // A push button in a dialog is auto-default unless told otherwise, so Enter in the id box
    // would press one of them.
    Button2->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(boldLabel(u"Label1"_s, u"아이디(&N):"_s, Userid, this), 0, 0);
    fields->addWidget(Userid, 0, 1);
    fields->addWidget(boldLabel(u"Label2"_s, u"암호(&P):"_s, Password, this), 1, 0);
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
    // The layout's own hint wins where it is larger: a hint of 250 x 160 gives 290 x 160, so
    // longer captions or bigger fonts are not cut off.
    setFixedSize(sizeHint().expandedTo(QSize(290, 143)));

    // textChanged also fires for setText, so texts filled in by the caller go through the same
    // rules as typed ones.
    connect(Userid, &QLineEdit::textChanged, this, &TLogin::UseridChange);
    connect(Password, &QLineEdit::textChanged, this, &TLogin::PasswordChange);
    // With a validator set, Qt emits returnPressed only while the text is acceptable to it.
    connect(Password, &QLineEdit::returnPressed, btnOK, &QPushButton::click);
    connect(AutoLogin, &QCheckBox::toggled, this, &TLogin::AutoLoginClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewMember, &ClickLabel::clicked, this, &TLogin::NewMemberClick);
    connect(FindMember, &ClickLabel::clicked, this, &TLogin::FindMemberClick);
}

void TLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// More than 2 bytes means at least 3: "abc" passes and "ab" does not, while one Hangul syllable
// takes 2 bytes and so needs one more character beside it.
bool TLogin::bothLongEnough() const
{
    // Text set from code bypasses the validator; what cannot be encoded counts as too short.
    const auto longEnough = [](const QString &text) { return Cp949::canEncode(text) && Cp949::byteLength(text) > 2; };
    return longEnough(Userid->text()) && longEnough(Password->text());
}

void TLogin::FormActivate()
{
    if (!Userid->text().isEmpty())
        Password->setFocus();
    // With both boxes still empty no textChanged has fired, and the check boxes would stay enabled
    // as they were created.
    UseridChange();
}

// Leaves the marks as they are, unlike PasswordChange, so showing the dialog does not wipe marks
// the caller has set.
void TLogin::UseridChange()
{
    const bool enable = bothLongEnough();
    AutoLogin->setEnabled(enable);
    savepassword->setEnabled(enable);
}

// Too short a text in either box clears both marks here, so a caller must set the id and the
// password before it sets the marks.
void TLogin::PasswordChange()
{
    const bool enable = bothLongEnough();
    // Marks first: taking the automatic sign-in mark off runs its click rule,
    // which enables the save box again.
    if (!enable) {
        AutoLogin->setChecked(false);
        savepassword->setChecked(false);
    }
    AutoLogin->setEnabled(enable);
    savepassword->setEnabled(enable);
}

// Runs on toggled, thus for marks set from code too. Automatic sign-in needs a kept password, so
// its mark brings the save mark along.
void TLogin::AutoLoginClick(bool checked)
{
    if (checked)
        savepassword->setChecked(true);
    else
        savepassword->setEnabled(true);
}

void TLogin::NewMemberClick()
{
    // The path is simply appended, so the host text must bring its scheme and have no slash at its
    // end.
    m_openPage(QUrl(m_webHost + u"/zuserform.asp"_s));
}

void TLogin::FindMemberClick()
{
    m_openPage(QUrl(m_webHost + u"/zuserchk.asp"_s));
}
