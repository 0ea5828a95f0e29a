/*
 * Reads, writes and lists files for the tests, and makes damaged copies of Jet 4 databases. For a
 * copy it groups the data pages by owning table, overwrites one in the middle of the largest group
 * and writes the bytes to the other path.
 */
#include "files.h"

#include <QtEndian>

#include <map>

#include <QDir>
#include <QFile>

namespace test_support {

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<qsizetype> largest_table_pages(const QByteArray& bytes)
{
    const qsizetype page = 4096;
    std::map<quint32, std::vector<qsizetype>> pages_of;
    for (qsizetype p = 3; (p + 1) * page <= bytes.size(); ++p) {
        if (bytes[p * page] == 0x01)
            pages_of[qFromLittleEndian<quint32>(bytes.constData() + p * page + 4)].push_back(p);
    }
    std::vector<qsizetype> data_pages;
    for (const auto& [owner, pages] : pages_of) {
        // On a tie the table with the lower definition page wins, as the map is sorted by it.
        if (pages.size() > data_pages.size())
            data_pages = pages;
    }
    return data_pages;
}

bool write_damaged_half_way(const QString& good, const QString& damaged)
{
    QByteArray bytes = read_all(good);
    const std::vector<qsizetype> pages = largest_table_pages(bytes);
    // Three pages are the fewest that leave an intact one on both sides of the damage.
    if (pages.size() < 3)
        return false;
    const qsizetype page = 4096, header = 14;
    bytes.replace(pages[pages.size() / 2] * page + header, page - header, QByteArray(page - header, '\x07'));
    return write_all(damaged, bytes);
}

} // namespace test_support
