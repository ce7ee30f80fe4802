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
