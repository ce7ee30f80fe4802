#pragma once

// The sort keys of a paged list: a sort text such as "f_name ASC,f_code DESC," read into keys and
// checked against the statement's fields, and keys written back as an ORDER BY list.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct SortKey {
    QString field;
    bool descending = false;
};

// A field of the statement by name, without regard to letter case; -1 when it gives none.
int fieldIndex(const QStringList& fields, const QString& name);

// Reads a sort text ("f_name ASC,f_code DESC,"). With fields given, every key must be one of them
// (names match without regard to letter case on both engines); without, only the form is checked.
std::optional<QList<SortKey>> parseSortText(const QString& text, const QStringList* fields);

// The keys as an ORDER BY list ("f_name ASC,f_code DESC").
QString sortText(const QList<SortKey>& keys);

// Whether the last item of an ORDER BY list is a plain field sorted descending.
bool lastKeyDescending(const QString& orderText);
