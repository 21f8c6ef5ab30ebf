#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class ClickLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal sign-in dialog. The caller fills it, shows it, and reads the two
// boxes and the two check marks back after OK.
class TLogin : public QDialog
{
    Q_OBJECT

public:
    using PageOpener = std::function<void(const QUrl &)>;

    TLogin(const QString &webHost, PageOpener openPage, QWidget *parent = nullptr);

    QLineEdit *Userid;
    QLineEdit *Password;
    QCheckBox *AutoLogin;
    QCheckBox *savepassword;
    QPushButton *btnOK;
    QPushButton *Button2;
    ClickLabel *NewMember;
    ClickLabel *FindMember;

    // Longest user id or password in code page 949 bytes: what the credential
    // store can keep.
    static constexpr qsizetype maxCredentialBytes = 128;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool bothLongEnough() const;
    void FormActivate();
    void UseridChange();
    void PasswordChange();
    void AutoLoginClick(bool checked);
    void NewMemberClick();
    void FindMemberClick();

    QString m_webHost;
    PageOpener m_openPage;
};
