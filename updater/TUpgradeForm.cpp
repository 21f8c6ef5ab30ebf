#include "updater/TUpgradeForm.h"

#include "common/Cp949.h"
#include "common/Fields.h"
#include "common/RunProgram.h"
#include "common/Version.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "common/update/FileLine.h"
#include "common/update/ManifestLines.h"
#include "common/update/UpdateCheck.h"
#include "updater/UpdateInstaller.h"
#include "common/update/UpdateSignature.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <utility>

namespace {

constexpr std::uint16_t normalShowState = 5;

QLabel *makeLabel(QWidget *parent, int x, int y, int height, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 217, height);
    return label;
}

// The product banner, the same picture as the client's about box.
QLabel *makeBanner(QWidget *parent)
{
    auto *banner = new QLabel(parent);
    banner->setGeometry(16, 8, 216, 49);
    banner->setPixmap(QPixmap(u":/assets/banner.png"_qs));
    banner->setAccessibleName(u"Brastovel"_qs);
    return banner;
}

} // namespace

TUpgradeForm::TUpgradeForm(const QString &appDir, const QByteArray &currentVersion,
                           const InstallationSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , AppDir(appDir)
    , CurrentVersion(currentVersion)
    , settings_(settings)
    , launcher_(RunProgram)
    , pause_([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
    , clock_([] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    })
{
    setWindowTitle(u"Brastovel 자동 업데이트"_qs);
    setFixedSize(250, 154);
    setFont(QFont(u"굴림"_qs, 9));

    auto *Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 250, 154);
    makeBanner(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 64, 217, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 0);
    LabelFile = makeLabel(this, 16, 95, 12, u"자동 업데이트 준비중..."_qs);
    LabelTime = makeLabel(this, 16, 112, 13, QString());
    LabelSpeed = makeLabel(this, 16, 128, 13, QString());
    LabelSpeed->setLayoutDirection(Qt::RightToLeft);
    LabelSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TUpgradeForm::Timer1Timer);
    connect(&IdHTTP1, &HttpDownloader::workBegin, this, &TUpgradeForm::IdHTTP1WorkBegin);
    connect(&IdHTTP1, &HttpDownloader::work, this, &TUpgradeForm::IdHTTP1Work);
    connect(&IdHTTP1, &HttpDownloader::workEnd, this, &TUpgradeForm::IdHTTP1WorkEnd);
}

void TUpgradeForm::setLauncher(ProgramLauncher launcher)
{
    launcher_ = std::move(launcher);
}

void TUpgradeForm::setPause(std::function<void(int)> pause)
{
    pause_ = std::move(pause);
}

void TUpgradeForm::setClock(std::function<qint64()> clock)
{
    clock_ = std::move(clock);
}

QString TUpgradeForm::restartCommand() const
{
    // Quoted so a blank in the installation folder does not split the path.
    return u"\""_qs + AppDir + u"brastovel\" /noau"_qs;
}

bool TUpgradeForm::event(QEvent *event)
{
    // Without a window manager a shown window may never be activated, so
    // being shown counts as the first activation too.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        FormActivate();
    return QWidget::event(event);
}

void TUpgradeForm::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;
    Timer1.start();
}

void TUpgradeForm::Timer1Timer()
{
    Timer1.stop();
    // A malformed version stops the run with the error box; the window stays.
    runGuarded([this] { run(); });
}

void TUpgradeForm::run()
{
    FileList = GetFileList();
    // A cancel during the transfer has already restarted the client.
    if (Stopped)
        return;
    if (FileList.isEmpty()) {
        fail(u"서버에 접속할 수가 없습니다."_qs);
        return;
    }
    const QByteArray UpdateVersion = GetField(FileList.first(), 1);
    if (!IsNewerVersion(CurrentVersion, UpdateVersion)) {
        fail(u"최신 버전이 설치되어 있습니다."_qs);
        return;
    }

    const UpdateInstaller installer(AppDir, launcher_);
    const qsizetype files = FileList.size() - 1;
    for (qsizetype i = 1; i <= files && !Stopped; ++i) {
        const FileLine line = FileLine::read(FileList[i]);
        const QString url = ArchiveUrl(settings_.updateHost, line.archiveName());
        // A name that leads outside the installation is never used on disk.
        bool ok = line.namesAcceptable();
        if (ok) {
            const QString path = installer.archivePath(line);
            QDir().mkpath(installer.downloadDir());
            QFile::remove(path);
            setLabel(LabelFile, u"파일이름: "_qs + line.archiveName() + QString::asprintf("  (%d / %d)", int(i), int(files)));
            const QByteArray data = DownloadText(QUrl(url));
            ok = line.digestMatches(data) && SaveToFile(path, data);
        }
        if (Stopped)
            return;
        if (!ok) {
            fail(url);
            return;
        }
    }
    if (!Stopped)
        InstallFiles();
}

void TUpgradeForm::fail(const QString &message)
{
    setLabel(LabelFile, message);
    Stopped = true;
    RestartClient();
}

QList<QByteArray> TUpgradeForm::GetFileList()
{
    const QList<QByteArray> lines = SplitManifestLines(DownloadText(ManifestUrl(settings_.updateHost)));
    if (!UpdateSignature::verify(lines, settings_.updatePublicKey))
        return {};
    return lines;
}

QByteArray TUpgradeForm::DownloadText(const QUrl &url)
{
    return IdHTTP1.get(url).body;
}

bool TUpgradeForm::SaveToFile(const QString &path, const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

void TUpgradeForm::InstallFiles()
{
    IdHTTP1.abort();
    setLabel(LabelFile, u"Brastovel을 업그레이드 중입니다."_qs);
    setLabel(LabelSpeed, QString());
    setLabel(LabelTime, QString());
    const UpdateInstaller installer(AppDir, launcher_);
    for (qsizetype i = 1; i < FileList.size(); ++i)
        installer.install(FileLine::read(FileList[i]));
    endAndRestart();
}

void TUpgradeForm::RestartClient()
{
    setLabel(LabelSpeed, QString());
    for (int n = 5; n >= 1; --n) {
        setLabel(LabelTime, QString::number(n) + u"초 후에 "_qs + u"Brastovel"_qs + u"을 다시 시작 합니다."_qs);
        pause_(1000);
    }
    endAndRestart();
}

// Every way the run ends comes here; the client is started once.
void TUpgradeForm::endAndRestart()
{
    if (restarted_)
        return;
    restarted_ = true;
    Timer1.stop();
    hide();
    Q_EMIT finished();
    launcher_(restartCommand(), normalShowState);
}

void TUpgradeForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TUpgradeForm::FormCloseQuery()
{
    if (!Stopped) {
        const auto answer = Dialogs::message(this, Dialogs::Icon::Information, u"업데이트를 취소할까요?"_qs,
                                             QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
        Stopped = true;
        IdHTTP1.abort();
    }
    endAndRestart();
    return true;
}

void TUpgradeForm::IdHTTP1WorkBegin(qint64 max)
{
    progress_.begin(max, clock_());
    ProgressBar1->setRange(0, static_cast<int>(std::min<qint64>(progress_.barMaximum(), INT_MAX)));
    ProgressBar1->setValue(0);
}

void TUpgradeForm::IdHTTP1Work(qint64 count)
{
    ProgressBar1->setValue(static_cast<int>(std::min<qint64>(count, INT_MAX)));
    const auto labels = progress_.work(count, clock_());
    if (!labels)
        return;
    if (labels->time)
        setLabel(LabelTime, *labels->time);
    setLabel(LabelSpeed, labels->speed);
}

void TUpgradeForm::IdHTTP1WorkEnd()
{
    progress_.end();
    ProgressBar1->setValue(0);
    LabelFile->clear();
    LabelTime->clear();
    LabelSpeed->clear();
}

void TUpgradeForm::setLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->repaint();
}
