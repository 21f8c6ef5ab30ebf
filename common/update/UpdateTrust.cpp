/*
 * Decides whether an update manifest may be acted on and keeps what earlier ones established.
 * evaluate first matches signatures against the keys held in State, then parses the version line
 * into a Release and tests it in a fixed order; it changes nothing itself. A manifest is recorded
 * with State::accept and then State::save, so that State::load hands the next evaluate the new
 * floor and possibly new keys. Numbers, times and key lists pass through the same small parsers
 * whether they come from a manifest or from the state file.
 */
#include "common/update/UpdateTrust.h"

#include "common/Fields.h"
#include "common/Version.h"
#include "common/update/UpdateSignature.h"

#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace UpdateTrust {
namespace {

std::optional<qint64> readNumber(const QByteArray &text)
{
    // Digits only, no sign or blank, and short enough never to overflow.
    if (text.isEmpty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

std::optional<QDateTime> readTime(const QByteArray &text)
{
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (text.size() != 20 || !text.endsWith('Z'))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

// The fields from the third on, as name and value; nothing when one is
// repeated, so a signer's field cannot be shadowed by a second one.
std::optional<QList<std::pair<QByteArray, QByteArray>>> namedFields(const QByteArray &versionLine)
{
    // A line "sig,1.2,product=a,platform=b," splits into five pieces, the last one empty. A final
    // field without its closing comma is dropped with that piece, which is why Release::fields
    // ends each one with a comma.
    QList<QByteArray> fields = versionLine.split(',');
    // The text after the last comma is no field.
    fields.removeLast();
    QList<std::pair<QByteArray, QByteArray>> named;
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const qsizetype equals = fields[i].indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = fields[i].left(equals);
        if (std::any_of(named.begin(), named.end(), [&name](const auto &field) { return field.first == name; }))
            return std::nullopt;
        named.append({name, fields[i].mid(equals + 1)});
    }
    return named;
}

bool olderThan(const QByteArray &version, const QByteArray &other)
{
    // With nothing accepted yet there is no floor, so a first manifest passes without its version
    // being compared.
    return !other.isEmpty() && IsNewerVersion(version, other);
}

} // namespace

QByteArray product()
{
    return QByteArrayLiteral("brastovel");
}

QByteArray platform()
{
    return QByteArrayLiteral(BRASTOVEL_UPDATE_PLATFORM);
}

std::optional<TrustedKeys> TrustedKeys::read(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    const auto threshold = readNumber(text.left(colon));
    if (colon < 0 || !threshold)
        return std::nullopt;
    TrustedKeys result;
    for (const QByteArray &word : text.mid(colon + 1).split(' ')) {
        const auto key = UpdateSignature::decodeHex(word, UpdateSignature::publicKeyBytes);
        if (!key || result.keys.contains(*key))
            return std::nullopt;
        result.keys.append(*key);
    }
    // A threshold above the number of keys could never be met. The range check also comes before
    // the cast, so a long number cannot be cut down to a small int that fits.
    if (result.keys.size() > UpdateSignature::maxSignatures || *threshold < 1 || *threshold > result.keys.size())
        return std::nullopt;
    result.threshold = static_cast<int>(*threshold);
    return result;
}

QByteArray TrustedKeys::text() const
{
    QList<QByteArray> hex;
    for (const QByteArray &key : keys)
        hex.append(key.toHex());
    return QByteArray::number(threshold) + ':' + hex.join(' ');
}

bool TrustedKeys::metBy(const QList<QByteArray> &signers) const
{
    // Counts keys rather than signers, so with threshold 2 the signers A, A count once and fail.
    // An empty key list counts 0 and fails under the default threshold of 1.
    const auto count =
        std::count_if(keys.begin(), keys.end(), [&signers](const QByteArray &key) { return signers.contains(key); });
    return count >= threshold;
}

std::optional<Release> Release::read(const QByteArray &versionLine)
{
    const auto fields = namedFields(versionLine);
    if (!fields)
        return std::nullopt;
    Release release;
    release.version = GetField(versionLine, 1);
    bool timed = false;
    for (const auto &[name, value] : *fields) {
        if (name == "product") {
            release.product = value;
        } else if (name == "platform") {
            release.platform = value;
        } else if (name == "sequence") {
            const auto number = readNumber(value);
            if (!number)
                return std::nullopt;
            release.sequence = *number;
        } else if (name == "expires") {
            const auto time = readTime(value);
            if (!time)
                return std::nullopt;
            release.expires = *time;
            timed = true;
        } else if (name == "keys") {
            release.keys = TrustedKeys::read(value);
            if (!release.keys)
                return std::nullopt;
        }
    }
    // readNumber gives no negative, so a sequence below 0 means the field was absent; timed does
    // the same for expires. A missing key list is allowed and leaves the trusted keys as they are.
    if (release.product.isEmpty() || release.platform.isEmpty() || release.sequence < 0 || !timed)
        return std::nullopt;
    return release;
}

QByteArray Release::fields() const
{
    QByteArray text = "product=" + product + ",platform=" + platform + ",sequence=" + QByteArray::number(sequence)
                      + ",expires=" + timeText(expires) + ',';
    if (keys)
        text += "keys=" + keys->text() + ',';
    return text;
}

QString State::path(const QString &installDir)
{
    // Nothing is put between the two, so installDir must end with a separator.
    return installDir + u"update-state"_s;
}

State State::load(const QString &installDir)
{
    State state;
    QFile file(path(installDir));
    // The file is a few lines; a longer one is not the updater's.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return state;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (equals <= 0)
            continue;
        if (name == "version")
            state.version = value;
        else if (name == "sequence")
            state.sequence = readNumber(value).value_or(-1);
        else if (name == "installed")
            state.installed = value;
        else if (name == "expires")
            state.expires = readTime(value).value_or(QDateTime());
        else if (name == "keys")
            state.keys = TrustedKeys::read(value);
    }
    return state;
}

bool State::save(const QString &installDir) const
{
    QByteArray text = "# What Brastovel's updates have accepted; refused: anything older.\n";
    if (!version.isEmpty())
        text += "version=" + version + '\n';
    if (sequence >= 0)
        text += "sequence=" + QByteArray::number(sequence) + '\n';
    if (!installed.isEmpty())
        text += "installed=" + installed + '\n';
    if (expires.isValid())
        text += "expires=" + timeText(expires) + '\n';
    if (keys)
        text += "keys=" + keys->text() + '\n';
    // QSaveFile writes to a temporary file and replaces the old one at commit. A failed open or
    // short write stops before commit, which leaves the earlier state in place.
    QSaveFile file(path(installDir));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

TrustedKeys State::trustedKeys(const QByteArray &publicKeyHex) const
{
    if (keys)
        return *keys;
    // Starts with the default threshold of 1. When publicKeyHex does not decode, the list stays
    // empty and metBy is false whoever signed.
    TrustedKeys installation;
    if (const auto key = UpdateSignature::decodeHex(publicKeyHex, UpdateSignature::publicKeyBytes))
        installation.keys.append(*key);
    return installation;
}

QByteArray State::installedVersion(const QByteArray &builtIn) const
{
    try {
        return olderThan(builtIn, installed) ? installed : builtIn;
    } catch (const std::exception &) {
        // A version the updater wrote is sound; an edited one counts for nothing.
        return builtIn;
    }
}

void State::accept(const Release &release)
{
    // The comparison can throw, and it comes before any member is changed, so a failed accept
    // leaves the state whole.
    if (!olderThan(release.version, version))
        version = release.version;
    sequence = std::max(sequence, release.sequence);
    // Unlike version and sequence, the expiry follows the last manifest even when it is earlier.
    expires = release.expires;
    if (release.keys)
        keys = release.keys;
}

bool State::stale(const QDateTime &now) const
{
    return expires.isValid() && expires < now;
}

Verdict evaluate(const QList<QByteArray> &lines, const State &state, const QByteArray &publicKeyHex,
                 const QDateTime &now)
{
    Verdict verdict;
    const TrustedKeys trusted = state.trustedKeys(publicKeyHex);
    // Until this passes no Release is read from the lines, and verdict keeps its default outcome
    // NotAuthentic.
    if (lines.isEmpty() || !trusted.metBy(UpdateSignature::signers(lines, trusted.keys))) {
        verdict.reason = u"업데이트 정보에 믿을 수 있는 서명이 없습니다"_s;
        return verdict;
    }
    verdict.release = Release::read(lines.first());
    const std::optional<Release> &release = verdict.release;
    // A new key list replaces the old one on acceptance, so its own keys must show they can meet
    // its threshold. With A trusted and a list "2:B C", the manifest needs valid signatures by A,
    // B and C; otherwise later manifests could be left with nobody able to sign them.
    if (!release || (release->keys && !release->keys->metBy(UpdateSignature::signers(lines, release->keys->keys)))) {
        verdict.outcome = Outcome::Malformed;
        verdict.reason = u"업데이트 정보의 제품, 플랫폼, 순번, 만료 시각이나 키 목록이 없거나 잘못되었습니다"_s;
    } else if (release->product != product()) {
        verdict.outcome = Outcome::WrongProduct;
        verdict.reason = u"업데이트 정보가 다른 제품(%1)의 것입니다"_s.arg(QString::fromLatin1(release->product));
    } else if (release->platform != platform()) {
        verdict.outcome = Outcome::WrongPlatform;
        verdict.reason = u"업데이트 정보가 다른 플랫폼(%1)의 것입니다"_s.arg(QString::fromLatin1(release->platform));
    } else if (release->expires <= now) {
        verdict.outcome = Outcome::Expired;
        verdict.reason = u"업데이트 정보가 %1에 만료되었습니다"_s.arg(shownTime(release->expires));
    } else if (release->sequence < state.sequence || olderThan(release->version, state.version)) {
        // Equal values pass, so the same manifest can be evaluated again. After sequence 7 and
        // version 1.4, sequence 6 ends here, and so does sequence 8 with version 1.3.
        verdict.outcome = Outcome::Older;
        verdict.reason = u"업데이트 정보(버전 %1, 순번 %2)가 이미 받은 것(버전 %3, 순번 %4)보다 오래되었습니다"_s.arg(
            QString::fromLatin1(release->version), QString::number(release->sequence),
            QString::fromLatin1(state.version), QString::number(state.sequence));
    } else {
        verdict.outcome = Outcome::Accepted;
    }
    return verdict;
}

QByteArray timeText(const QDateTime &time)
{
    // Converts to UTC first, since the Z is written as a plain letter. The 20 characters are the
    // form readTime accepts; fractions of a second are lost.
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s).toLatin1();
}

QString shownTime(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace UpdateTrust
