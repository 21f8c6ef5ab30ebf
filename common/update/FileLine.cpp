#include "common/update/FileLine.h"

#include "common/Cp949.h"
#include "common/Fields.h"
#include "common/RunProgram.h"
#include "common/update/UpdateSignature.h"

#include <QDir>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int digestBytes = 32;
// Enough digits for any file, few enough never to overflow.
constexpr qsizetype maxSizeDigits = 15;

// The command run is the quoted target folder followed by the command: a
// quote in either would regroup its words, a control character hide them.
bool hasQuoteOrControl(const QByteArray &field)
{
    return std::any_of(field.begin(), field.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '"' || byte < 0x20 || byte == 0x7f;
    });
}

bool isSpecialComponent(const QByteArray &component)
{
    return component == "." || component == "..";
}

// A path that is absolute, names a drive or climbs with "..".
bool leavesFolder(QString path)
{
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/') || path.contains(u':') || path.contains(QChar(0)))
        return true;
    const QStringList components = path.split(u'/');
    return components.contains(u".."_s);
}

// Decimal digits only; 0 for anything else.
qint64 parseSize(const QByteArray &field)
{
    if (field.isEmpty() || field.size() > maxSizeDigits)
        return 0;
    qint64 size = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return 0;
        size = size * 10 + (c - '0');
    }
    return size;
}

} // namespace

FileLine FileLine::read(const QByteArray &line)
{
    return FileLine{GetField(line, 1), GetField(line, 2), GetField(line, 3), GetField(line, 4),
                    parseSize(GetField(line, 5))};
}

bool IsPlainFileName(const QByteArray &name)
{
    return !name.isEmpty() && !isSpecialComponent(name) && !name.contains('/') && !name.contains('\\')
           && !name.contains(':') && !hasQuoteOrControl(name);
}

bool IsInstallationSubdir(const QByteArray &subdir)
{
    return subdir.isEmpty() || (!hasQuoteOrControl(subdir) && !leavesFolder(Cp949::decodeLenient(subdir)));
}

bool IsCommandInsideTarget(const QByteArray &runAfter)
{
    if (runAfter.isEmpty())
        return true;
    if (hasQuoteOrControl(runAfter))
        return false;
    const QString command = Cp949::decodeLenient(runAfter);
    // The command is appended to the target folder: a leading blank would
    // make the folder itself the program and the next word its argument.
    if (command.front().isSpace())
        return false;
    const QString program = SplitCommandLine(command).value(0);
    return !program.isEmpty() && !leavesFolder(program);
}

bool IsProgramInside(const QString &commandLine, const QString &targetDir)
{
    const QString program = QDir::cleanPath(SplitCommandLine(commandLine).value(0));
    QString folder = QDir::cleanPath(targetDir);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return program.size() > folder.size() && program.startsWith(folder);
}

bool FileLine::namesAcceptable() const
{
    return IsPlainFileName(ArchiveName) && IsInstallationSubdir(TargetSubdir) && IsCommandInsideTarget(RunAfter);
}

bool FileLine::digestMatches(const QByteArray &sha256) const
{
    const auto expected = UpdateSignature::decodeHex(digestHex, digestBytes);
    return expected && sha256 == *expected;
}

QString FileLine::targetDir(const QString &appDir) const
{
    QString subdir = Cp949::decodeLenient(TargetSubdir);
    subdir.replace(u'\\', u'/');
    if (!subdir.isEmpty() && !subdir.endsWith(u'/'))
        subdir += u'/';
    return appDir + subdir;
}

QString FileLine::archiveName() const
{
    return Cp949::decodeLenient(ArchiveName);
}
