#pragma once

#include <QByteArray>
#include <QDialog>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;

// The about box: the product banner, whose click opens the web host's home
// page in the user's browser, the product name, the version and a legal
// notice. Created for one showing.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    TAboutForm(QWidget *Owner, const QUrl &homePage);

    // Shows a fresh box with the client's version and frees it when closed.
    static void actAboutExecute(QWidget *owner, const QUrl &homePage, const QByteArray &version);

    QFrame *spSkinPanel1 = nullptr;
    QPushButton *spSkinLinkImage1 = nullptr;
    QLabel *spSkinStdLabel3 = nullptr;
    QLabel *spSkinStdLabel1 = nullptr;
    QLabel *spSkinStdLabel2 = nullptr;
    QPushButton *spSkinButton1 = nullptr;

private:
    QUrl m_homePage;
};
