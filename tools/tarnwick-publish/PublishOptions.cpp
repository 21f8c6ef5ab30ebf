/*
 * Turns the words of the command line into filled-in options, or throws with a reason the user can
 * read. Parsing is one pass from left to right over the words after the command, starting from
 * defaults for product, platform, sequence and expiry that options may replace. Order matters for
 * --target and --run, which change the archive added last. No file is opened here, so a result
 * says only that the words fit together.
 */
#include "tools/tarnwick-publish/PublishOptions.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Throws the type that main answers with the usage text, the reason carried as UTF-8.
[[noreturn]] void refuse(const QString &reason)
{
    throw std::invalid_argument(reason.toStdString());
}

// Both bounds are allowed: with least 1 and most 3650, the words 1 and 3650 pass while 0, 3651 and
// 12x are refused. A failed conversion gives 0, which can lie in the range, so ok is tested as
// well.
qint64 number(const QString &word, const QString &value, qint64 least, qint64 most)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < least || n > most)
        refuse(u"%1 takes a number from %2 to %3"_s.arg(word).arg(least).arg(most));
    return n;
}

} // namespace

QString PublishOptions::usage()
{
    return u"usage:\n"
           u"  tarnwick-publish make-key SECRET_KEY_FILE\n"
           u"      writes a new key pair's secret key to SECRET_KEY_FILE (owner-only) and\n"
           u"      prints its public key, the value of UpdatePublicKey in installation.ini\n"
           u"  tarnwick-publish sign --version VERSION --key SECRET_KEY_FILE [--key ...]\n"
           u"                        [--sequence N] [--expires-days DAYS] [--platform NAME]\n"
           u"                        [--keys \"K:PUBLIC_KEY ...\"] [--output FILE]\n"
           u"                        ARCHIVE [--target FOLDER] [--run COMMAND] ...\n"
           u"      prints (or writes to FILE) the signed filelist.txt, signed by each --key;\n"
           u"      --sequence must grow from one release to the next (default: the time\n"
           u"      in seconds), --expires-days defaults to 30, --platform to this one's;\n"
           u"      --keys hands installations a new list of trusted keys, K of which\n"
           u"      must sign; --target and --run belong to the ARCHIVE before them\n"_s;
}

PublishOptions PublishOptions::parse(const QStringList &arguments, const QDateTime &now)
{
    PublishOptions options;
    if (arguments.isEmpty())
        refuse(u"no command"_s);
    if (arguments[0] == u"make-key") {
        if (arguments.size() != 2)
            refuse(u"make-key takes one file name"_s);
        options.command = Command::MakeKey;
        options.keyFiles = {arguments[1]};
        return options;
    }
    if (arguments[0] != u"sign")
        refuse(u"unknown command "_s + arguments[0]);

    options.release.product = UpdateTrust::product();
    options.release.platform = UpdateTrust::platform();
    options.release.sequence = now.toSecsSinceEpoch();
    qint64 expiryDays = UpdateTrust::defaultExpiryDays;
    const QStringList valued{u"--version"_s,  u"--key"_s,          u"--output"_s,   u"--target"_s, u"--run"_s,
                             u"--sequence"_s, u"--expires-days"_s, u"--platform"_s, u"--keys"_s};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        // Words are tested here only in option position: a bare one is an archive, while the word
        // after an option is its value even when it starts with --.
        if (!valued.contains(word)) {
            if (word.startsWith(u"--"))
                refuse(u"unknown option "_s + word);
            options.archives.append({word, QString(), QString()});
            continue;
        }
        if (i + 1 >= arguments.size())
            refuse(word + u" needs a value"_s);
        const QString value = arguments[++i];
        if (word == u"--version") {
            options.release.version = value.toLatin1();
        } else if (word == u"--key") {
            options.keyFiles.append(value);
        } else if (word == u"--output") {
            options.output = value;
        } else if (word == u"--sequence") {
            options.release.sequence = number(word, value, 0, 999999999999999999);
        } else if (word == u"--expires-days") {
            expiryDays = number(word, value, 1, 3650);
        } else if (word == u"--platform") {
            options.release.platform = value.toLatin1();
        } else if (word == u"--keys") {
            options.release.keys = UpdateTrust::TrustedKeys::read(value.toLatin1());
            if (!options.release.keys)
                refuse(u"--keys takes K:KEY KEY ..., public keys as 64 hex digits, K from 1 to their number"_s);
        } else if (options.archives.isEmpty()) {
            // Just --target and --run get this far, the branches above having taken the other
            // options. last() needs an archive in the list, so "sign --target data a.zip" is
            // refused.
            refuse(word + u" must follow an archive"_s);
        } else if (word == u"--target") {
            options.archives.last().target = value;
        } else {
            options.archives.last().run = value;
        }
    }
    if (options.release.version.isEmpty() || options.keyFiles.isEmpty())
        refuse(u"sign needs --version and --key"_s);
    // Counted from the signing time, in UTC: signing on 1 March at 10:00 UTC with 30 days gives 31
    // March at 10:00 UTC.
    options.release.expires = now.toUTC().addDays(expiryDays);
    return options;
}
