#pragma once

#include <QStringView>

struct sqlite3;

// The short-text search index holds each text as its overlapping pairs of characters ("欧阳娜" gives
// "欧阳 阳娜 娜"). Its triggers compute them in SQL, which for a bulk write of many customers costs
// more than filling the index itself. This function computes the same text natively: characters as
// SQLite counts them up to the first NUL, NULL for NULL or an empty text, a blob's bytes one by one.

constexpr QStringView characterPairsFunction = u"quimbrel_character_pairs";

// Adds the function to the connection. False when SQLite refuses it.
bool addCharacterPairsFunction(sqlite3* handle);
