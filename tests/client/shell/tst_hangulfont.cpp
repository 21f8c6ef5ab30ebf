/*
 * Runs the client's start in a child process and checks how many notices about a missing Korean
 * font it shows. One executable plays both parts: started plainly it is the QtTest program, and
 * with childVariable in its environment it becomes the client, which prints its notices and ends.
 * The test prepares the child's environment, starts its own executable again and compares the
 * lines that come back on standard output.
 */
#include "client/shell/ClientStartup.h"
#include "client/sound/SoundBackend.h"
#include "common/ui/Dialogs.h"
#include "common/update/ManifestFetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The child's part: the client's own start, then the notices it showed, one
// line each, on standard output.
int startAndListNotices(int argc, char **argv)
{
    SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_SILENT_SOUND_DIR));
    ManifestFetch::setModuleDirectory(QStringLiteral(BRASTOVEL_BUILT_MODULE_DIR));
    return ClientStartup::run(argc, argv, [](TMainForm &) {
        // A notice of several lines is joined with spaces, because the parent counts one output
        // line as one notice. Boxes of other kinds are not printed and so do not count.
        for (const Dialogs::Shown &shown : Dialogs::Script::shown()) {
            if (shown.kind == Dialogs::Shown::Kind::Notice)
                std::printf("%s\n", QString(shown.text).replace(u'\n', u' ').toUtf8().constData());
        }
        return 0;
    });
}

// Set by the parent and tested in main() for presence only, so its value has no meaning.
const char childVariable[] = "BRASTOVEL_TEST_LIST_NOTICES";

} // namespace

// The start on a machine without a font for Hangul, where nothing the
// client writes in Korean can be read, and on one with the usual fonts.
class TestHangulFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noticeOnlyWithoutHangul_data()
    {
        QTest::addColumn<bool>("latinOnly");
        QTest::addColumn<int>("notices");
        QTest::newRow("only a Latin font") << true << 1;
        QTest::newRow("the installed fonts") << false << 0;
    }

    void noticeOnlyWithoutHangul()
    {
        QFETCH(bool, latinOnly);
        QFETCH(int, notices);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(u"config"_s) && QDir(home.path()).mkpath(u"runtime"_s));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), u"1"_s);
        // Folders of its own keep the child from reading or changing the settings and session
        // files of the user who runs the tests.
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        if (latinOnly) {
            // A fontconfig whose only folder holds DejaVu, which has no Hangul.
            QFile config(home.filePath(u"fonts.conf"_s));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                         "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>"
                         + QFile::encodeName(home.filePath(u"cache"_s)) + "</cachedir>\n</fontconfig>\n");
            // The write is buffered; closing puts the whole file on disk before the child's
            // fontconfig reads it.
            config.close();
            environment.insert(u"FONTCONFIG_FILE"_s, config.fileName());
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {u"/noau"_s});
        QVERIFY(child.waitForFinished(60000));
        // An exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Without SkipEmptyParts empty output would split into one empty string, and the row that
        // expects 0 notices would count 1.
        const QStringList shown = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), notices);
        for (const QString &text : shown) {
            QVERIFY2(text.contains(u"fonts-nanum"_s) && text.contains(u"fonts-noto-cjk"_s), qPrintable(text));
            QVERIFY2(text.contains(u"No font for Korean"_s) && text.contains(u"한글 글꼴이 설치되어 있지 않아"_s),
                     qPrintable(text));
        }
    }
};

int main(int argc, char **argv)
{
    // Decided before the QCoreApplication below is made, so the child's part begins in a process
    // that has no application object yet.
    if (qEnvironmentVariableIsSet(childVariable))
        return startAndListNotices(argc, argv);
    QCoreApplication app(argc, argv);
    TestHangulFont test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hangulfont.moc"
