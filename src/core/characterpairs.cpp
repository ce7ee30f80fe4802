// The character pairs of a text, computed natively for a bulk fill of the short-text index.

#include "core/characterpairs.h"

#include <QByteArray>
#include <sqlite3.h>
#include <string>

namespace
{

// Where the character after the one at `at` starts, as SQLite steps through UTF-8: a lead byte of
// 0xC0 or above takes the continuation bytes after it.
qsizetype nextCharacter(const unsigned char* text, qsizetype at, qsizetype end)
{
    if (text[at++] >= 0xC0) {
        while (at < end && (text[at] & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

void characterPairs(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return sqlite3_result_null(context);
    const bool bytes = type == SQLITE_BLOB;
    const auto* text = static_cast<const unsigned char*>(
        bytes ? sqlite3_value_blob(value) : static_cast<const void*>(sqlite3_value_text(value)));
    qsizetype end = sqlite3_value_bytes(value);
    if (!bytes) {
        // Text counts (and is cut) up to its first NUL.
        for (qsizetype i = 0; i < end; ++i) {
            if (text[i] == 0) {
                end = i;
                break;
            }
        }
    }
    if (!text || end == 0)
        return sqlite3_result_null(context);
    std::string pairs;
    pairs.reserve(size_t(end) * 3);
    auto step = [&](qsizetype at) { return bytes ? at + 1 : nextCharacter(text, at, end); };
    for (qsizetype at = 0; at < end;) {
        const qsizetype second = step(at);
        const qsizetype after = second < end ? step(second) : second;
        if (!pairs.empty())
            pairs += ' ';
        pairs.append(reinterpret_cast<const char*>(text + at), size_t(after - at));
        at = second;
    }
    sqlite3_result_text64(context, pairs.data(), pairs.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

bool addCharacterPairsFunction(sqlite3* handle)
{
    const QByteArray name = characterPairsFunction.toUtf8();
    return handle
        && sqlite3_create_function_v2(handle, name.constData(), 1,
               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, characterPairs, nullptr,
               nullptr, nullptr)
        == SQLITE_OK;
}
