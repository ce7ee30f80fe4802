#pragma once

#include <QString>

// Operator passwords are kept only as salted one-way hashes (Argon2id, in libsodium's
// self-describing "$argon2id$..." text form), never as the typed text.

// Hashes the UTF-8 of the password with a fresh random salt. Gives an empty text only if the
// hash could not be made (out of memory); an empty stored text never verifies, so that failure
// locks the account rather than opening it.
QString hashPassword(const QString& clear);

// True when the password matches the stored hash. An empty, malformed or foreign stored text
// never matches — not even an empty password.
bool verifyPassword(const QString& clear, const QString& stored);

// True when the stored hash was made with weaker limits than a new hash gets today; the login then
// stores a new hash of the password it has just verified.
bool passwordNeedsRehash(const QString& stored);

// Test programs only: libsodium's minimum limits, so that the many databases a test run creates are
// quick to make. No shipped program calls this.
void useWeakPasswordHashingForTests(bool weak);
