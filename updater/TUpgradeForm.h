#pragma once

#include "common/InstallationSettings.h"
#include "common/update/HttpDownloader.h"
#include "common/update/UpdateTrust.h"
#include "updater/ProgramLauncher.h"
#include "updater/TransferProgress.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;

// Tarnwick's window: fetches the manifest, downloads the archives, installs
// them and starts the client again, whatever the outcome.
class TUpgradeForm : public QWidget
{
    Q_OBJECT

public:
    // appDir is the installation folder and ends with '/'.
    TUpgradeForm(const QString &appDir, const QByteArray &currentVersion, const InstallationSettings &settings,
                 QWidget *parent = nullptr);

    // Seams for tests: how programs are started, how the countdown waits and
    // what the clock reads (milliseconds).
    void setLauncher(ProgramLauncher launcher);
    void setPause(std::function<void(int ms)> pause);
    void setClock(std::function<qint64()> clock);
    // How long a transfer may go without progress, and the whole run until
    // everything is downloaded.
    void setTimeLimits(std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline);

    static constexpr std::chrono::milliseconds defaultStallLimit{60000};
    static constexpr std::chrono::milliseconds defaultDeadline{30 * 60000};

    // The countdown's wait: the window keeps painting and its timers run, but
    // input waits until the countdown is over.
    static void countdownPause(int ms);

    QString restartCommand() const;

    QLabel *LabelFile = nullptr;
    QLabel *LabelTime = nullptr;
    QLabel *LabelSpeed = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer Timer1;

Q_SIGNALS:
    // The application is asked to end.
    void finished();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormActivate();
    void Timer1Timer();
    void run();
    bool FormCloseQuery();
    void InstallFiles();
    void RestartClient();
    void fail(const QString &message);
    bool acceptManifest(const QList<QByteArray> &lines);
    std::chrono::milliseconds remainingTime() const;
    bool pastDeadline() const;
    void endAndRestart();

    QByteArray DownloadText(const QUrl &url);

    void IdHTTP1WorkBegin(qint64 max);
    void IdHTTP1Work(qint64 count);
    void IdHTTP1WorkEnd();

    static void setLabel(QLabel *label, const QString &text);

    QString AppDir;
    QByteArray CurrentVersion;
    QList<QByteArray> FileList;
    bool Stopped = false;
    TransferProgress m_progress;
    qint64 m_barScale = 1; // bytes per step of the bar, whose range is an int

    InstallationSettings m_settings;
    UpdateTrust::State m_state; // what this installation has accepted, with the run's manifest
    std::chrono::milliseconds m_stallLimit = defaultStallLimit;
    std::chrono::milliseconds m_deadline = defaultDeadline;
    QElapsedTimer m_runTime;
    HttpDownloader IdHTTP1;
    ProgramLauncher m_launcher;
    std::function<void(int)> m_pause;
    std::function<qint64()> m_clock;
    bool m_activated = false;
    bool m_countingDown = false;
    bool m_restarted = false;
};
