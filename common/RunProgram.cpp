#include "common/RunProgram.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

QStringList SplitCommandLine(const QString &commandLine)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : commandLine) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

std::uint32_t RunProgram(const QString &commandLine, std::uint16_t /*showState*/)
{
    const QStringList words = SplitCommandLine(commandLine);
    if (words.isEmpty())
        return EINVAL;

    std::vector<QByteArray> encoded;
    encoded.reserve(words.size());
    for (const QString &w : words)
        encoded.push_back(QFile::encodeName(w));
    std::vector<char *> argv;
    for (QByteArray &w : encoded)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // A program named by its path starts in its own folder, not in the
    // caller's working directory, whatever the user was in when starting it.
    QByteArray path = encoded.front();
    QByteArray folder;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (words.first().contains(u'/')) {
        const QFileInfo program(words.first());
        path = QFile::encodeName(program.absoluteFilePath());
        folder = QFile::encodeName(program.absolutePath());
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }

    // glibc's posix_spawn returns only after the new image was executed and
    // reports an exec failure as the error number.
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return static_cast<std::uint32_t>(error);

    // The program outlives this call; reap it whenever it ends so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
