#include "tools/tarnwick-publish/PublishOptions.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void refuse(const QString &reason)
{
    throw std::invalid_argument(reason.toStdString());
}

} // namespace

QString PublishOptions::usage()
{
    return u"usage:\n"
           u"  tarnwick-publish make-key SECRET_KEY_FILE\n"
           u"      writes a new key pair's secret key to SECRET_KEY_FILE (owner-only) and\n"
           u"      prints its public key, the value of UpdatePublicKey in installation.ini\n"
           u"  tarnwick-publish sign --version VERSION --key SECRET_KEY_FILE [--output FILE]\n"
           u"                        ARCHIVE [--target FOLDER] [--run COMMAND] ...\n"
           u"      prints (or writes to FILE) the signed filelist.txt; --target and --run\n"
           u"      belong to the ARCHIVE before them\n"_s;
}

PublishOptions PublishOptions::parse(const QStringList &arguments)
{
    PublishOptions options;
    if (arguments.isEmpty())
        refuse(u"no command"_s);
    if (arguments[0] == u"make-key") {
        if (arguments.size() != 2)
            refuse(u"make-key takes one file name"_s);
        options.command = Command::MakeKey;
        options.keyFile = arguments[1];
        return options;
    }
    if (arguments[0] != u"sign")
        refuse(u"unknown command "_s + arguments[0]);

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        const bool takesValue =
            word == u"--version" || word == u"--key" || word == u"--output" || word == u"--target" || word == u"--run";
        if (!takesValue) {
            if (word.startsWith(u"--"))
                refuse(u"unknown option "_s + word);
            options.archives.append({word, QString(), QString()});
            continue;
        }
        if (i + 1 >= arguments.size())
            refuse(word + u" needs a value"_s);
        const QString value = arguments[++i];
        if (word == u"--version")
            options.version = value;
        else if (word == u"--key")
            options.keyFile = value;
        else if (word == u"--output")
            options.output = value;
        else if (options.archives.isEmpty())
            refuse(word + u" must follow an archive"_s);
        else if (word == u"--target")
            options.archives.last().target = value;
        else
            options.archives.last().run = value;
    }
    if (options.version.isEmpty() || options.keyFile.isEmpty())
        refuse(u"sign needs --version and --key"_s);
    return options;
}
