/*
 * Builds a fixed-size modal box from hand-placed widgets, with a clickable banner that opens the
 * home page. The constructor knows no version; actAboutExecute puts it into one of the labels,
 * runs the box until it is closed and deletes it.
 */
#include "client/options/TAboutForm.h"

#include "common/ui/Art.h"
#include "common/ui/Dialogs.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

// CustomizeWindowHint drops the default title bar buttons, so the box is left by its OK button or
// by Escape.
TAboutForm::TAboutForm(QWidget *Owner, const QUrl &homePage)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_homePage(homePage)
{
    setObjectName(u"TAboutForm"_s);
    setWindowTitle(u"Brastovel에 대하여..."_s);
    setFixedSize(347, 197);

    spSkinPanel1 = new QFrame(this);
    spSkinPanel1->setObjectName(u"spSkinPanel1"_s);
    spSkinPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    spSkinPanel1->setGeometry(8, 8, 233, 65);

    // The banner is a flat button so that keyboard and screen readers reach the link too.
    spSkinLinkImage1 = new QPushButton(spSkinPanel1);
    spSkinLinkImage1->setObjectName(u"spSkinLinkImage1"_s);
    spSkinLinkImage1->setGeometry(8, 8, 216, 49);
    spSkinLinkImage1->setFlat(true);
    spSkinLinkImage1->setIcon(Art::icon(u"banner"_s));
    spSkinLinkImage1->setIconSize(QSize(216, 49));
    spSkinLinkImage1->setCursor(Qt::PointingHandCursor);
    spSkinLinkImage1->setAccessibleName(u"Brastovel 홈페이지"_s);
    spSkinLinkImage1->setToolTip(homePage.toString());
    // The browser runs on its own; the user gets a message only when openUrl returns false.
    connect(spSkinLinkImage1, &QPushButton::clicked, this, [this] {
        if (!QDesktopServices::openUrl(m_homePage))
            Dialogs::message(
                this, Dialogs::Icon::Critical,
                u"홈페이지 %1을(를) 열 수 없습니다. 기본 웹 브라우저가 설정되어 있는지 확인하십시오."_s.arg(
                    m_homePage.toDisplayString()));
    });

    // No layout manages these labels, so each is sized to its text here. A later setText needs
    // another adjustSize, or a longer text is cut.
    const auto label = [this](const QString &name, const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->move(8, y);
        l->adjustSize();
        return l;
    };
    spSkinStdLabel3 = label(u"spSkinStdLabel3"_s, u"Brastovel Messenger"_s, 80);
    spSkinStdLabel1 = label(u"spSkinStdLabel1"_s, u"Brastovel"_s, 104);
    spSkinStdLabel2 = label(u"spSkinStdLabel2"_s, u"저작권 ⓒ Brastovel. 모든 권리 보유."_s, 128);

    spSkinButton1 = new QPushButton(u"확인"_s, this);
    spSkinButton1->setObjectName(u"spSkinButton1"_s);
    spSkinButton1->setGeometry(136, 160, 75, 25);
    spSkinButton1->setDefault(true);
    connect(spSkinButton1, &QPushButton::clicked, this, &QDialog::accept);

    // Uses size(), so it must follow setFixedSize. An owner window of 800 x 600 at (100, 100) puts
    // the box at (327, 302); without an owner the placement is left to Qt.
    if (Owner)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), Owner->window()->geometry()));
}

void TAboutForm::actAboutExecute(QWidget *owner, const QUrl &homePage, const QByteArray &version)
{
    auto *box = new TAboutForm(owner, homePage);
    box->spSkinStdLabel1->setText(u"Brastovel - "_s + QString::fromLatin1(version));
    box->spSkinStdLabel1->adjustSize();
    box->exec();
    delete box;
}
