#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The only statement the queries run: SELECT * or a list of columns FROM one
// table, with an optional ';'. Keywords are case-insensitive and names may be
// written in [brackets]. This is deliberately not an SQL engine.
struct select_statement {
    bool all_columns = false;
    QStringList columns;  // empty when all_columns
    QString table;

    // Throws Exception naming what was expected and where.
    static select_statement parse(const QString& sql);
};

} // namespace platform
