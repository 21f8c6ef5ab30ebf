#pragma once

#include "client/settings/ClientSettings.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class ArrivalSoundPlayer;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class WebPages;

// The options dialog: start at log-on, automatic sign-in, the arrival sound
// and the conversation history. It edits a copy of the main window's settings fields; only OK copies
// them back, and the settings store alone writes them out.
class TOptionForm : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        ArrivalSoundPlayer *player = nullptr;
        QString webHost;
        WebPages *web = nullptr;
    };

    TOptionForm(QWidget *Owner, Services services);
    ~TOptionForm() override;

    // Runs the dialog on settings; open holds it while it is shown. True when
    // it was closed with OK and settings took its fields.
    static bool actOptionExecute(QWidget *owner, QPointer<TOptionForm> &open, ClientSettings &settings,
                                 const Services &services);

    void setFields(const ClientSettings &settings);
    void copyFieldsTo(ClientSettings &settings) const;
    // A ring-tone name handed over from outside in code page 949; the only way
    // the file field changes. A name that is not code page 949 is ignored.
    void setRingTone(const QByteArray &fileName);

    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *autorun = nullptr;
    QCheckBox *autologin = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *alram = nullptr;
    QLineEdit *alramfile = nullptr;
    QPushButton *alrambtn = nullptr;
    QPushButton *alramplay = nullptr;
    QPushButton *Button3 = nullptr;
    QCheckBox *alramrepeat = nullptr;
    QGroupBox *historyGroup = nullptr;
    QCheckBox *keepHistory = nullptr;
    QLabel *historyMonthsLabel = nullptr;
    QSpinBox *historyMonths = nullptr;

    // The ring-tone page, created on the first click of alrambtn.
    QPointer<QWidget> RingToneForm;

    void alramClick();
    void alramplayClick();
    void Button3Click();
    void alrambtnClick();

    void done(int result) override; // FormClose

protected:
    void showEvent(QShowEvent *event) override; // FormActivate

private:
    void createControls();
    void playFailed(const QString &reason);

    Services m_services;
    bool m_playTest = false; // a failure of the player now belongs to the play button
};
