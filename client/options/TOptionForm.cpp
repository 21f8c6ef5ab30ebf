/*
 * Runs the options dialog over a ClientSettings object and copies the fields back only after OK.
 * actOptionExecute drives it: setFields fills the controls, exec runs them, copyFieldsTo reads
 * them, and the sound player is then prepared from the resulting settings. The player comes from
 * outside and outlives the dialog, so m_playTest marks whether a failure signal belongs to the
 * play button. Two boxes govern other controls: alram enables the sound controls, keepHistory the
 * months field.
 */
#include "client/options/TOptionForm.h"

#include "client/sound/ArrivalSoundPlayer.h"
#include "client/web/WebAddresses.h"
#include "client/web/WebPages.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Geometry is relative to the parent, so controls in a group box count from its corner. Returning
// the widget's own type lets createControls build and assign in one expression.
template <typename Widget>
Widget *place(Widget *widget, const QString &name, int x, int y, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(x, y, width, height);
    return widget;
}

// The player as the fields want it: the chosen tone, repeated or once.
void preparePlayer(ArrivalSoundPlayer &player, const QString &webHost, const ClientSettings &settings)
{
    try {
        player.prepare(WebAddresses::bell(webHost, settings.AlramFile), settings.Alramrepeat ? 100 : 1);
    } catch (const std::exception &) {
        // Errors of the player are not the dialog's to report.
    }
}

} // namespace

TOptionForm::TOptionForm(QWidget *Owner, Services services)
    : QDialog(Owner, Dialogs::windowFlags)
    , m_services(std::move(services))
{
    setObjectName(u"TOptionForm"_s);
    setWindowTitle(u"옵션"_s);
    setFixedSize(391, 296);
    createControls();
    // Passing this as context ends the connection with the dialog. Failures that arrive with no
    // play test under way are ignored here.
    connect(m_services.player, &ArrivalSoundPlayer::failed, this, [this](const QString &reason) {
        if (m_playTest)
            playFailed(reason);
    });
}

TOptionForm::~TOptionForm() = default;

void TOptionForm::createControls()
{
    GroupBox1 = place(new QGroupBox(u"로그인"_s, this), u"GroupBox1"_s, 8, 8, 377, 81);
    autorun = place(new QCheckBox(u"로그인할 때 자동으로 실행(&R)"_s, GroupBox1), u"autorun"_s, 16, 24, 241, 17);
    autologin = place(new QCheckBox(u"시작할 때 자동으로 로그인(&A)"_s, GroupBox1), u"autologin"_s, 16, 48, 185, 17);
    Button1 = place(new QPushButton(u"확인"_s, this), u"Button1"_s, 223, 267, 75, 25);
    Button2 = place(new QPushButton(u"취소"_s, this), u"Button2"_s, 309, 267, 75, 25);
    GroupBox2 = place(new QGroupBox(u"알림"_s, this), u"GroupBox2"_s, 6, 96, 379, 105);
    alram = place(new QCheckBox(u"새 메시지를 받으면 소리로 알림(&S)"_s, GroupBox2), u"alram"_s, 16, 24, 209, 17);
    alramfile = place(new QLineEdit(u"Alarm.wav"_s, GroupBox2), u"alramfile"_s, 16, 48, 217, 21);
    alrambtn = place(new QPushButton(u"변경(&C)"_s, GroupBox2), u"alrambtn"_s, 238, 46, 51, 25);
    alramplay = place(new QPushButton(u"&Play"_s, GroupBox2), u"alramplay"_s, 296, 46, 33, 25);
    Button3 = place(new QPushButton(u"S&top"_s, GroupBox2), u"Button3"_s, 330, 46, 33, 25);
    alramrepeat = place(new QCheckBox(u"알림음 반복(&B)"_s, GroupBox2), u"alramrepeat"_s, 16, 80, 105, 17);
    historyGroup = place(new QGroupBox(u"대화 기록"_s, this), u"historyGroup"_s, 6, 206, 379, 55);
    keepHistory =
        place(new QCheckBox(u"대화 내용을 기록으로 남기기(&H)"_s, historyGroup), u"keepHistory"_s, 16, 24, 200, 17);
    historyMonthsLabel = place(new QLabel(u"보관 기간(&K):"_s, historyGroup), u"historyMonthsLabel"_s, 222, 24, 70, 17);
    historyMonths = place(new QSpinBox(historyGroup), u"historyMonths"_s, 292, 21, 75, 23);
    // setValue clamps to this range, so it must be set before setFields runs: a stored 500 months
    // shows as 120, and OK writes 120 back.
    historyMonths->setRange(minHistoryMonths, maxHistoryMonths);
    historyMonths->setSuffix(u"개월"_s);
    historyMonthsLabel->setBuddy(historyMonths);

    // The file field has no label of its own; its group box names it.
    alramfile->setReadOnly(true);
    alramfile->setAccessibleName(u"알림"_s);
    QPalette face = alramfile->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    alramfile->setPalette(face);

    Button1->setDefault(true);
    // Each call puts its second widget behind its first, so the calls must follow the chain. Tab
    // goes from the login boxes to OK and Cancel and only then to the sound and history controls.
    setTabOrder(autorun, autologin);
    setTabOrder(autologin, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, alram);
    setTabOrder(alram, alramrepeat);
    setTabOrder(alramrepeat, alramfile);
    setTabOrder(alramfile, alrambtn);
    setTabOrder(alrambtn, alramplay);
    setTabOrder(alramplay, Button3);
    setTabOrder(Button3, keepHistory);
    setTabOrder(keepHistory, historyMonths);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // However the box changes: mouse, keyboard, program or assistive technology.
    connect(alram, &QCheckBox::toggled, this, [this] { runGuarded([this] { alramClick(); }); });
    connect(keepHistory, &QCheckBox::toggled, historyMonths, &QWidget::setEnabled);
    connect(alramplay, &QPushButton::clicked, this, [this] { runGuarded([this] { alramplayClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded([this] { Button3Click(); }); });
    connect(alrambtn, &QPushButton::clicked, this, [this] { runGuarded([this] { alrambtnClick(); }); });
}

bool TOptionForm::actOptionExecute(QWidget *owner, QPointer<TOptionForm> &open, ClientSettings &settings,
                                   const Services &services)
{
    auto *dialog = new TOptionForm(owner, services);
    // Set before exec, whose event loop lets outside code reach the dialog through open. The
    // QPointer turns null if the dialog is destroyed meanwhile, and then neither settings nor
    // services is touched again.
    open = dialog;
    dialog->setFields(settings);
    const int result = dialog->exec();
    if (!open)
        return false; // the owner went while the dialog ran
    const bool accepted = result == QDialog::Accepted;
    if (accepted)
        open->copyFieldsTo(settings);
    delete open;
    // Needed after Cancel too: a play test prepares this same player with the field's tone and a
    // single play, so the tone and repetition held in settings are put back.
    preparePlayer(*services.player, services.webHost, settings);
    return accepted;
}

void TOptionForm::setFields(const ClientSettings &settings)
{
    autorun->setChecked(settings.Autorun);
    autologin->setChecked(settings.AutoLogin);
    alram->setChecked(settings.Alram);
    alramrepeat->setChecked(settings.Alramrepeat);
    alramfile->setText(settings.AlramFile);
    keepHistory->setChecked(settings.keepHistory);
    historyMonths->setValue(settings.historyMonths);
    // toggled fires only on a change. In a fresh dialog a false keepHistory changes nothing, so
    // the months field would stay enabled without this line; alramClick is called below for the
    // same reason.
    historyMonths->setEnabled(settings.keepHistory);
    alramClick();
}

// SavePassword, Userid, Password and Muted have no control here and keep their values.
void TOptionForm::copyFieldsTo(ClientSettings &settings) const
{
    settings.Autorun = autorun->isChecked();
    settings.AutoLogin = autologin->isChecked();
    settings.Alram = alram->isChecked();
    settings.Alramrepeat = alramrepeat->isChecked();
    settings.AlramFile = alramfile->text();
    settings.keepHistory = keepHistory->isChecked();
    settings.historyMonths = historyMonths->value();
}

void TOptionForm::setRingTone(const QByteArray &fileName)
{
    try {
        // decode throws before setText is reached, so a bad name leaves the old text in place.
        alramfile->setText(Cp949::decode(fileName));
    } catch (const ConversionError &) {
        // Not a name the field could hold.
    }
}

void TOptionForm::showEvent(QShowEvent *event)
{
    alramClick();
    QDialog::showEvent(event);
    // Centred on the desktop, not on the main window.
    if (const QScreen *desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TOptionForm::alramClick()
{
    const bool on = alram->isChecked();
    // Button3 is not in the list, so a tone can still be stopped after alram is unticked.
    for (QWidget *control : {static_cast<QWidget *>(alramfile), static_cast<QWidget *>(alramrepeat),
                             static_cast<QWidget *>(alramplay), static_cast<QWidget *>(alrambtn)})
        control->setEnabled(on);
}

void TOptionForm::alramplayClick()
{
    try {
        // The tone comes from the web host.
        if (m_services.web)
            m_services.web->checkWebHost();
        // Takes the tone from the field, so a choice not yet confirmed can be heard, and plays it
        // once whatever alramrepeat says.
        m_services.player->prepare(WebAddresses::bell(m_services.webHost, alramfile->text()), 1);
        // Set once prepare has succeeded but before play, so a failure signalled during play is
        // reported.
        m_playTest = true;
        m_services.player->play();
    } catch (const std::exception &error) {
        playFailed(QString::fromUtf8(error.what()));
    }
}

void TOptionForm::playFailed(const QString &reason)
{
    // Cleared first, so another failure signal arriving while the message is up opens no second
    // box.
    m_playTest = false;
    Dialogs::message(this, Dialogs::Icon::Critical, u"알림음을 재생할 수 없습니다.\n"_s + reason);
}

void TOptionForm::Button3Click()
{
    m_playTest = false;
    m_services.player->stop();
}

void TOptionForm::alrambtnClick()
{
    m_services.web->showRingTones(RingToneForm, this);
}

void TOptionForm::done(int result)
{
    // Accepting and rejecting both come through here, so a later player failure opens no message
    // for a closed dialog.
    m_playTest = false;
    if (RingToneForm) {
        // Closing may already delete the page; the QPointer is then null and the delete does
        // nothing.
        RingToneForm->close();
        delete RingToneForm;
    }
    QDialog::done(result);
}
