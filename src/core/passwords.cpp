#include "core/passwords.h"

#include <QByteArray>
#include <QtGlobal>
#include <sodium.h>

namespace
{

bool sodiumReady()
{
    // sodium_init() is safe to call more than once, but a function-local static also makes the
    // first call thread-safe and keeps its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The interactive limits make a hash cost about 64 MiB and a noticeable fraction of a second,
// which is right for a login but makes a test suite that creates many databases (each with a
// hashed "admin") slow. Only the test programs switch to libsodium's minimum limits; nothing in the
// shipped programs can. The limits are recorded in the hash text itself, so verification never
// depends on the switch.
bool g_weakLimits = false;

unsigned long long opsLimit()
{
    return g_weakLimits ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

size_t memLimit()
{
    return g_weakLimits ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// Overwrites the copy of the password once it is no longer needed.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

} // namespace

QString hashPassword(const QString& clear)
{
    if (!sodiumReady())
        return {};
    const WipedBytes password {clear.toUtf8()};
    // crypto_pwhash_str uses Argon2id (libsodium's default algorithm since 1.0.15).
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(
            out, password.bytes.constData(), quint64(password.bytes.size()), opsLimit(), memLimit())
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& clear, const QString& stored)
{
    // A fixed-width database field may pad the hash with blanks; a hash itself has none.
    const QString hash = stored.trimmed();
    if (hash.isEmpty() || !sodiumReady())
        return false;
    for (const QChar c : hash) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    const QByteArray hashBytes = hash.toLatin1();
    // libsodium reads the hash as a NUL-terminated text of fewer than crypto_pwhash_STRBYTES bytes.
    if (size_t(hashBytes.size()) >= crypto_pwhash_STRBYTES)
        return false;
    const WipedBytes password {clear.toUtf8()};
    return crypto_pwhash_str_verify(
               hashBytes.constData(), password.bytes.constData(), quint64(password.bytes.size()))
        == 0;
}

bool passwordNeedsRehash(const QString& stored)
{
    const QByteArray hash = stored.trimmed().toLatin1();
    if (hash.isEmpty() || size_t(hash.size()) >= crypto_pwhash_STRBYTES || !sodiumReady())
        return false;
    // 1: weaker than today's limits; -1: not a hash of this kind (nothing to upgrade then).
    return crypto_pwhash_str_needs_rehash(hash.constData(), opsLimit(), memLimit()) == 1;
}

void useWeakPasswordHashingForTests(bool weak)
{
    g_weakLimits = weak;
}
