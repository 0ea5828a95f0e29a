#pragma once

// Whole files and folders as the tests look at them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace test_support {

// The file's bytes; empty when it cannot be read.
QByteArray read_all(const QString& path);

// Writes bytes as the whole file; false when not all of them were written.
bool write_all(const QString& path, const QByteArray& bytes);

// The data pages of the table that has the most of them in a Jet 4 file's
// bytes, in file order: data pages name their table's definition at
// offset 4.
std::vector<qsizetype> largest_table_pages(const QByteArray& bytes);

// A copy of the Jet 4 file good whose largest table has a data page half
// way through it damaged (its row offsets overwritten): the rows before it
// read, then the damage. False when the copy cannot be made.
bool write_damaged_half_way(const QString& good, const QString& damaged);

// Everything in a folder, hidden and system entries too, sorted by name.
QStringList entries(const QString& dir);

} // namespace test_support
