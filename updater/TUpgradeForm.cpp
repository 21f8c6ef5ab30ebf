#include "updater/TUpgradeForm.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/Fields.h"
#include "common/RunProgram.h"
#include "common/Version.h"
#include "common/ui/Application.h"
#include "common/ui/Art.h"
#include "common/ui/Dialogs.h"
#include "common/update/FileLine.h"
#include "common/update/ManifestLines.h"
#include "common/update/UpdateCheck.h"
#include "updater/ArchiveFile.h"
#include "updater/UpdateInstaller.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <climits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint16_t normalShowState = 5;

// Nothing is installed before every archive is in: the deadline leaves the
// installation as it was.
const QString pastDeadlineText = u"시간 초과: 설치된 버전 그대로입니다."_s;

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
    banner->setPixmap(Art::icon(u"banner"_s).pixmap(QSize(216, 49), banner->devicePixelRatioF()));
    banner->setAccessibleName(u"Brastovel"_s);
    return banner;
}

} // namespace

TUpgradeForm::TUpgradeForm(const QString &appDir, const QByteArray &currentVersion,
                           const InstallationSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , AppDir(appDir)
    , CurrentVersion(currentVersion)
    , m_settings(settings)
    , m_launcher(RunProgram)
    , m_pause(&TUpgradeForm::countdownPause)
    , m_clock([] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    })
{
    setWindowTitle(u"Brastovel 자동 업데이트"_s);
    setFixedSize(250, 154);
    setFont(QFont(u"굴림"_s, 9));

    auto *Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 250, 154);
    makeBanner(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 64, 217, 17);
    ProgressBar1->setTextVisible(false);
    // Empty until a transfer announces its size (0 to 0 would be a busy bar).
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    LabelFile = makeLabel(this, 16, 95, 12, u"자동 업데이트 준비중..."_s);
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
    m_launcher = std::move(launcher);
}

void TUpgradeForm::setPause(std::function<void(int)> pause)
{
    m_pause = std::move(pause);
}

void TUpgradeForm::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void TUpgradeForm::setTimeLimits(std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline)
{
    m_stallLimit = stallLimit;
    m_deadline = deadline;
}

void TUpgradeForm::countdownPause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString TUpgradeForm::restartCommand() const
{
    // Quoted so a blank in the installation folder does not split the path.
    return u"\""_s + AppDir + u"brastovel\" /noau"_s;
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
    if (m_activated)
        return;
    m_activated = true;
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
    // Nothing is fetched from an address, or trusted under a key, that the
    // installation got wrong: the user hears which value to mend.
    for (const QString &key : {u"UpdateHost"_s, u"UpdatePublicKey"_s}) {
        if (const auto problem = m_settings.problem(key)) {
            Dialogs::message(this, Dialogs::Icon::Critical, InstallationSettings::notice(*problem));
            fail(u"installation.ini의 %1 값이 잘못되었습니다."_s.arg(key));
            return;
        }
    }
    m_runTime.start();
    const QList<QByteArray> lines = SplitManifestLines(DownloadText(ManifestUrl(m_settings.updateHost)));
    // A cancel during the transfer has already restarted the client.
    if (Stopped)
        return;
    if (pastDeadline()) {
        fail(pastDeadlineText);
        return;
    }
    if (!acceptManifest(lines))
        return;
    const QByteArray UpdateVersion = GetField(FileList.first(), 1);
    bool newer = false;
    try {
        newer = IsNewerVersion(m_state.installedVersion(CurrentVersion), UpdateVersion);
    } catch (const ConversionError &error) {
        throw ConversionError(u"업데이트 정보의 버전 \"%1\"을(를) 읽을 수 없어 업데이트를 멈춥니다. 창을 닫으면 "
                              u"Brastovel을 다시 시작합니다. 업데이트 서버 관리자에게 알려 주십시오. (%2)"_s
                                  .arg(QString::fromLatin1(UpdateVersion), QString::fromUtf8(error.what()))
                                  .toStdString());
    }
    if (!newer) {
        fail(u"최신 버전이 설치되어 있습니다."_s);
        return;
    }

    const UpdateInstaller installer(AppDir, m_launcher);
    const qsizetype files = FileList.size() - 1;
    for (qsizetype i = 1; i <= files && !Stopped; ++i) {
        const FileLine line = FileLine::read(FileList[i]);
        const QString url = ArchiveUrl(m_settings.updateHost, line.archiveName());
        // A name that leads outside the installation is never used on disk;
        // without its size an archive cannot be bounded, so is not fetched.
        bool ok = line.namesAcceptable() && line.archiveSize > 0;
        if (ok) {
            const QString path = installer.archivePath(line);
            QDir().mkpath(installer.downloadDir());
            QFile::remove(path);
            setLabel(LabelFile,
                     u"파일이름: "_s + line.archiveName() + QString::asprintf("  (%d / %d)", int(i), int(files)));
            // Streamed to its file, bounded by the size the signed line gives.
            ok = ArchiveFile::download(IdHTTP1, QUrl(url), line, path, m_stallLimit, remainingTime());
        }
        if (Stopped)
            return;
        if (!ok && pastDeadline()) {
            fail(pastDeadlineText);
            return;
        }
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

// Only an authentic manifest for this product and platform, still current
// and not older than one accepted before, is acted on; it is remembered
// before anything it names is fetched. False when the run has failed.
bool TUpgradeForm::acceptManifest(const QList<QByteArray> &lines)
{
    m_state = UpdateTrust::State::load(AppDir);
    UpdateTrust::Verdict verdict;
    try {
        verdict = UpdateTrust::evaluate(lines, m_state, m_settings.updatePublicKey, QDateTime::currentDateTimeUtc());
    } catch (const ConversionError &error) {
        throw ConversionError(
            u"업데이트 정보의 버전을 이미 받은 버전과 비교할 수 없어 업데이트를 멈춥니다. 창을 닫으면 "
            u"Brastovel을 다시 시작합니다. 업데이트 서버 관리자에게 알려 주십시오. (%1)"_s
                .arg(QString::fromUtf8(error.what()))
                .toStdString());
    }
    // The label has room for a short line (217 pixels); the outcome decides which.
    switch (verdict.outcome) {
    case UpdateTrust::Outcome::Accepted:
        break;
    case UpdateTrust::Outcome::NotAuthentic:
        fail(u"서버에 접속할 수가 없습니다."_s);
        return false;
    case UpdateTrust::Outcome::Malformed:
        fail(u"업데이트 정보가 잘못되었습니다."_s);
        return false;
    case UpdateTrust::Outcome::WrongProduct:
        fail(u"다른 제품의 업데이트 정보입니다."_s);
        return false;
    case UpdateTrust::Outcome::WrongPlatform:
        fail(u"다른 플랫폼의 업데이트 정보입니다."_s);
        return false;
    case UpdateTrust::Outcome::Expired:
        fail(u"만료되어 업데이트를 확인할 수 없습니다."_s);
        return false;
    case UpdateTrust::Outcome::Older:
        fail(u"이미 받은 것보다 오래된 업데이트입니다."_s);
        return false;
    }
    m_state.accept(*verdict.release);
    // A replay is refused only while this is kept; without it, stop here.
    if (!m_state.save(AppDir)) {
        fail(u"설치 폴더에 쓸 수 없습니다."_s);
        return false;
    }
    FileList = lines;
    return true;
}

std::chrono::milliseconds TUpgradeForm::remainingTime() const
{
    // At least a millisecond: 0 would mean no deadline at all.
    return std::max(m_deadline - std::chrono::milliseconds(m_runTime.elapsed()), std::chrono::milliseconds(1));
}

bool TUpgradeForm::pastDeadline() const
{
    return std::chrono::milliseconds(m_runTime.elapsed()) >= m_deadline;
}

// A manifest longer than a manifest can be comes back empty, as does any
// failed transfer, one that stalls or one that outlasts the run's deadline.
QByteArray TUpgradeForm::DownloadText(const QUrl &url)
{
    return IdHTTP1.get(url, ManifestLimits(m_stallLimit, remainingTime())).body;
}

void TUpgradeForm::InstallFiles()
{
    IdHTTP1.abort();
    setLabel(LabelFile, u"Brastovel을 업그레이드 중입니다."_s);
    setLabel(LabelSpeed, QString());
    setLabel(LabelTime, QString());
    const UpdateInstaller installer(AppDir, m_launcher);
    bool installed = true;
    for (qsizetype i = 1; i < FileList.size(); ++i)
        installed = installer.install(FileLine::read(FileList[i])) && installed;
    // The installed version counts from now on, whatever the client built in.
    // Should the record fail, the manifest's version and sequence kept before
    // the downloads still refuse a replay; the update is only offered again.
    if (installed) {
        m_state.installed = GetField(FileList.first(), 1);
        m_state.save(AppDir);
    }
    endAndRestart();
}

void TUpgradeForm::RestartClient()
{
    setLabel(LabelSpeed, QString());
    // The window keeps painting meanwhile but acts on nothing, its close box
    // included.
    m_countingDown = true;
    for (int n = 5; n >= 1; --n) {
        setLabel(LabelTime, QString::number(n) + u"초 후에 "_s + u"Brastovel"_s + u"을 다시 시작 합니다."_s);
        m_pause(1000);
    }
    m_countingDown = false;
    endAndRestart();
}

// Every way the run ends comes here; the client is started once.
void TUpgradeForm::endAndRestart()
{
    if (m_restarted)
        return;
    m_restarted = true;
    Timer1.stop();
    hide();
    Q_EMIT finished();
    m_launcher(restartCommand(), normalShowState);
}

void TUpgradeForm::closeEvent(QCloseEvent *event)
{
    if (!m_countingDown && FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TUpgradeForm::FormCloseQuery()
{
    if (!Stopped) {
        const auto answer = Dialogs::message(this, Dialogs::Icon::Information, u"업데이트를 취소할까요?"_s,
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
    m_progress.begin(max, m_clock());
    const qint64 maximum = m_progress.barMaximum();
    m_barScale = maximum / INT_MAX + 1;
    // Without an announced size the bar stays empty: a range of 0 to 0 would
    // show a busy bar instead.
    ProgressBar1->setRange(0, static_cast<int>(std::max<qint64>(maximum / m_barScale, 1)));
    ProgressBar1->setValue(0);
}

void TUpgradeForm::IdHTTP1Work(qint64 count)
{
    const qint64 maximum = m_progress.barMaximum();
    if (maximum > 0)
        ProgressBar1->setValue(static_cast<int>(std::min(count, maximum) / m_barScale));
    const auto labels = m_progress.work(count, m_clock());
    if (!labels)
        return;
    if (labels->time)
        setLabel(LabelTime, *labels->time);
    setLabel(LabelSpeed, labels->speed);
}

void TUpgradeForm::IdHTTP1WorkEnd()
{
    m_progress.end();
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
