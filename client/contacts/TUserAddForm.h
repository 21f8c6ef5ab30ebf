#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The contact dialog in its three modes: adding (modal), confirming an
// addition (modeless, OK held back for five seconds) and editing (modal).
// The mode fixes the caption and which controls show; the caller fills the
// values and reads them back after OK.
class TUserAddForm : public QDialog
{
    Q_OBJECT

public:
    enum { AddMode = 1, ConfirmMode = 2, EditMode = 3 };

    // Longest nickname in code page 949 bytes.
    static constexpr qsizetype maxNickNameBytes = 64;

    explicit TUserAddForm(int mode, QWidget *parent = nullptr);

    const int Mode;

    QLabel *Label2;
    QComboBox *cbNation;
    QComboBox *cbPreNum;
    QLineEdit *edNumber;
    QLabel *Label3;
    QLineEdit *edNickName;
    QCheckBox *cbSendMsg;
    QLabel *lbVtNumber;
    QLineEdit *edVtNumber;
    QLabel *info;
    QPushButton *OkBtn;
    QPushButton *Button2;
    QTimer *DelayTimer;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void DelayTimerTimer();
};
