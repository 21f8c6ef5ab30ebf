#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What a manifest must prove before anything it offers is acted on, beyond
// its signature: that it is for this product and platform, still current and
// not older than what was seen before (see doc/update-format.md).
namespace UpdateTrust {

// How long a manifest stays current unless its publisher says otherwise; a
// new installation waits as long for its first one.
constexpr int defaultExpiryDays = 30;

// The product and the platform this build takes updates for.
QByteArray product();
QByteArray platform();

// Keys trusted to sign manifests: a manifest needs valid signatures by at
// least threshold of them.
struct TrustedKeys
{
    int threshold = 1;
    QList<QByteArray> keys; // raw 32-byte Ed25519 public keys

    // "K:HEX HEX ...": threshold, then the keys; nothing when malformed,
    // repeated, more than the signature field can carry or K not in 1..n.
    static std::optional<TrustedKeys> read(const QByteArray &text);
    QByteArray text() const;
    // True when at least threshold of keys are among signers.
    bool metBy(const QList<QByteArray> &signers) const;
};

// The signed fields after the signature on the version line, name=value each.
struct Release
{
    QByteArray version; // field 1
    QByteArray product;
    QByteArray platform;
    qint64 sequence = -1;
    QDateTime expires; // UTC
    std::optional<TrustedKeys> keys;

    // Nothing when a field the format names is missing, malformed or repeated;
    // fields of other names are signed but ignored.
    static std::optional<Release> read(const QByteArray &versionLine);
    // The fields for the version line, each closed by a comma.
    QByteArray fields() const;
};

// What an installation remembers of the manifests it has accepted, in the
// file update-state beside the programs. Written whole or not at all.
struct State
{
    QByteArray version;   // highest version of an accepted manifest
    qint64 sequence = -1; // highest sequence of an accepted manifest
    QByteArray installed; // the version the updater last installed
    QDateTime expires;    // expiry of the last accepted manifest
    std::optional<TrustedKeys> keys;

    static QString path(const QString &installDir);
    // A missing file is an empty state; an unreadable line is left out.
    static State load(const QString &installDir);
    bool save(const QString &installDir) const;

    // The keys of the last accepted key list, else the installation's key.
    TrustedKeys trustedKeys(const QByteArray &publicKeyHex) const;
    // The newer of the built-in version and the one installed by the updater.
    QByteArray installedVersion(const QByteArray &builtIn) const;
    void accept(const Release &release);
    // The last accepted manifest has expired: no current one has been seen
    // since. Before the first one, counted from the first check.
    bool stale(const QDateTime &now) const;
};

enum class Outcome { Accepted, NotAuthentic, Malformed, WrongProduct, WrongPlatform, Expired, Older };

struct Verdict
{
    Outcome outcome = Outcome::NotAuthentic;
    std::optional<Release> release;
    QString reason; // for the user, in Korean; empty when accepted
};

// Checks the manifest's signatures against the state's trusted keys (or
// publicKeyHex), then its product, platform, expiry, version and sequence.
// A key list it carries must be signed by a threshold of its own keys too.
// Throws ConversionError when its version cannot be compared with the one
// accepted before.
Verdict evaluate(const QList<QByteArray> &lines, const State &state, const QByteArray &publicKeyHex,
                 const QDateTime &now);

// How a moment is written in the manifest and the state: UTC, to the second.
QByteArray timeText(const QDateTime &time);
// The moment in local time as the user reads it.
QString shownTime(const QDateTime &time);

} // namespace UpdateTrust
