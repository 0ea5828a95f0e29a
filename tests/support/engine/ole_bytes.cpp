/*
 * Builds, byte by byte, the contents of Access OLE Object fields and the objects that go into
 * them. The small appenders at the top write little-endian numbers and strings to the end of a
 * buffer, so in the builders the order of the calls is the layout. ole_embedded and ole_linked put
 * Access's header and footer around an OLE 1 object; the package, storage and bitmap builders
 * return bare bytes.
 */
#include "ole_bytes.h"

#include <QList>
#include <QtEndian>

namespace test_support {
namespace {

void u16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

void u32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

QByteArray zero_ended(const QByteArray& s)
{
    return s + QByteArray(1, '\0');
}

// A length-prefixed ANSI string: the length counts the NUL; empty is 0.
void prefixed(QByteArray& b, const QByteArray& s)
{
    if (s.isEmpty()) {
        u32(b, 0);
        return;
    }
    // "abc" is written as the count 4 and then four bytes, the last one the NUL.
    u32(b, static_cast<quint32>(s.size() + 1));
    b += zero_ended(s);
}

// The count is in UTF-16 units, not bytes, and no NUL follows: "ab" gives 2 and then four bytes.
void utf16(QByteArray& b, const QString& s)
{
    u32(b, static_cast<quint32>(s.size()));
    for (const QChar c : s)
        u16(b, c.unicode());
}

QByteArray access_header(const QByteArray& class_name, const QByteArray& display_name, quint32 object_type)
{
    const QByteArray name = zero_ended(display_name);
    const QByteArray cls = zero_ended(class_name);
    QByteArray h;
    u16(h, 0x1C15);
    // The fixed part up to the names is 20 bytes. With "Linked" and the class "Package" the names
    // take 7 and 8 bytes with their NULs, so the header is 35 long, the display name starts at 20
    // and the class at 27.
    u16(h, static_cast<quint16>(20 + name.size() + cls.size()));
    u32(h, object_type);
    u16(h, static_cast<quint16>(name.size()));
    u16(h, static_cast<quint16>(cls.size()));
    u16(h, 20);
    u16(h, static_cast<quint16>(20 + name.size()));
    u32(h, 0xFFFFFFFF);
    return h + name + cls;
}

// What Access writes after the object.
const QByteArray footer = QByteArray::fromHex("010500000000000001AD05FE");

} // namespace

QByteArray ole_embedded(const QByteArray& class_name, const QByteArray& native, const QByteArray& display_name)
{
    QByteArray b = access_header(class_name, display_name, 2);
    u32(b, 0x0501);
    u32(b, 2);
    prefixed(b, class_name);
    prefixed(b, {});
    prefixed(b, {});
    // Counts the native data alone; the footer lies outside the object.
    u32(b, static_cast<quint32>(native.size()));
    return b + native + footer;
}

QByteArray ole_linked(const QByteArray& class_name, const QByteArray& path)
{
    QByteArray b = access_header(class_name, "Linked", 1);
    u32(b, 0x0501);
    u32(b, 1);
    prefixed(b, class_name);
    prefixed(b, path);
    prefixed(b, {});
    prefixed(b, {});  // network name
    u32(b, 0);        // reserved
    u32(b, 1);        // update: always
    return b + footer;
}

QByteArray package_file(const QByteArray& ansi_name, const QByteArray& bytes, const QString& unicode_name,
                        bool ansi_only)
{
    const QByteArray source = "C:\\Users\\u\\" + ansi_name;
    const QByteArray temp = "C:\\Temp\\" + ansi_name;
    QByteArray b;
    u16(b, 2);
    b += zero_ended(ansi_name) + zero_ended(source);
    u32(b, 0x00030000);
    // The temporary path carries a count that includes its NUL, while the name and source before
    // it are ended by the NUL only.
    u32(b, static_cast<quint32>(temp.size() + 1));
    b += zero_ended(temp);
    u32(b, static_cast<quint32>(bytes.size()));
    b += bytes;
    if (!ansi_only) {
        utf16(b, QString::fromLatin1(temp));
        // unicode_name replaces the file name alone; both paths keep the ANSI name, so a reader's
        // choice between the two can be told.
        utf16(b, unicode_name.isEmpty() ? QString::fromLatin1(ansi_name) : unicode_name);
        utf16(b, QString::fromLatin1(source));
    }
    return b;
}

QByteArray package_link(const QByteArray& path)
{
    QByteArray b;
    u16(b, 2);
    // Without a backslash the index is -1 and mid(0) takes the whole path as the name.
    const int slash = path.lastIndexOf('\\');
    b += zero_ended(path.mid(slash + 1)) + zero_ended(path);
    u32(b, 0x00010000);
    u16(b, 1);
    return b + zero_ended(path);
}

QByteArray ole2_storage(const QByteArray& data)
{
    constexpr quint32 end = 0xFFFFFFFE, none = 0xFFFFFFFF, fat_sector = 0xFFFFFFFD;
    QByteArray stream;
    u32(stream, static_cast<quint32>(data.size()));
    stream += data;
    // The four size bytes count too: 4091 bytes of data still go to the mini stream, 4092 make
    // 4096 and go to ordinary sectors.
    const bool mini = stream.size() < 4096;
    const auto sectors_of = [](qsizetype n, qsizetype unit) { return static_cast<quint32>((n + unit - 1) / unit); };

    // Sectors: 0 the FAT, 1 the directory, then (mini) 2 the mini FAT and
    // the mini stream, or the stream itself.
    QList<quint32> fat{fat_sector, end};
    QByteArray body;  // the sectors from 2 on
    quint32 stream_start = end, root_start = end, minifat_start = end, root_size = 0;
    QByteArray payload = stream;
    if (mini) {
        QByteArray minifat;
        const quint32 minis = sectors_of(stream.size(), 64);
        // Each entry names the next mini sector: three of them give 1, 2, end. A stream under 4096
        // bytes needs at most 64 entries, which fit into one sector.
        for (quint32 i = 0; i < minis; ++i)
            u32(minifat, i + 1 == minis ? end : i + 1);
        minifat.append(512 - minifat.size(), '\xFF');
        minifat_start = 2;
        fat << end;
        body += minifat;
        // A mini stream's start counts 64-byte units inside the root entry's own stream, so it is
        // 0, while the root points to sector 3 where those units lie.
        stream_start = 0;
        payload.append(minis * 64 - stream.size(), '\0');
        root_start = 3;
        root_size = static_cast<quint32>(payload.size());
    } else {
        stream_start = 2;
    }
    // Taken before the loop lengthens the list: the payload's first sector, 3 with a mini FAT and
    // 2 without. Three sectors from 3 on are chained as 4, 5, end.
    const quint32 first = static_cast<quint32>(fat.size());
    const quint32 count = sectors_of(payload.size(), 512);
    for (quint32 i = 0; i < count; ++i)
        fat << (i + 1 == count ? end : first + i + 1);
    payload.append(count * 512 - payload.size(), '\0');
    body += payload;

    const auto entry = [&](const QString& name, quint8 type, quint32 left, quint32 right, quint32 child, quint32 start,
                           quint32 size) {
        QByteArray e;
        for (const QChar c : name)
            u16(e, c.unicode());
        e.append(64 - e.size(), '\0');
        // The length is in bytes with the terminator: "Root Entry" has 10 characters and gives 22.
        u16(e, name.isEmpty() ? 0 : static_cast<quint16>((name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += '\1';  // black
        u32(e, left);
        u32(e, right);
        u32(e, child);
        // The padding and the three numbers after it bring an entry to 128 bytes.
        e.append(0x74 - e.size(), '\0');
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        return e;
    };
    QByteArray dir = entry("Root Entry", 5, none, none, 1, root_start, root_size);
    // The root's tree: \1CompObj, and \1Ole10Native to its right.
    dir += entry(QString(QChar(1)) + "CompObj", 2, none, 2, none, end, 0);
    dir += entry(QString(QChar(1)) + "Ole10Native", 2, none, none, none, stream_start, static_cast<quint32>(stream.size()));
    // An unused fourth entry fills the directory's sector: 4 times 128 is 512.
    dir += entry({}, 0, none, none, none, end, 0);

    QByteArray fat_bytes;
    for (const quint32 f : fat)
        u32(fat_bytes, f);
    // One FAT sector holds 128 entries, two of them for the FAT and the directory, so this layout
    // is for streams of up to 126 sectors.
    fat_bytes.append(512 - fat_bytes.size(), '\xFF');

    QByteArray h = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    u16(h, 0x3E);
    u16(h, 3);
    u16(h, 0xFFFE);
    u16(h, 9);
    u16(h, 6);
    h.append(6, '\0');
    u32(h, 0);  // directory sectors (version 3: none counted)
    u32(h, 1);  // FAT sectors
    u32(h, 1);  // the directory's first sector
    u32(h, 0);
    u32(h, 4096);
    u32(h, minifat_start);
    u32(h, mini ? 1 : 0);
    u32(h, end);  // no DIFAT sectors
    u32(h, 0);
    u32(h, 0);  // the FAT in sector 0
    // The rest of the header is the list of further FAT sectors, none of them used.
    while (h.size() < 512)
        u32(h, none);
    // The order must match the sector numbers given out above: FAT 0, directory 1, body from 2.
    return h + fat_bytes + dir + body;
}

// The padding comes after the bitmap and is not in its size field: with padding 3 the result has
// 73 bytes and the header says 70.
QByteArray small_bitmap(int padding)
{
    // Two rows of two pixels, each row padded to four bytes.
    const QByteArray pixels = QByteArray::fromHex("0000FFFFFFFF0000" "FF000000FF000000");
    QByteArray b = "BM";
    u32(b, static_cast<quint32>(54 + pixels.size()));
    u32(b, 0);
    u32(b, 54);
    u32(b, 40);
    u32(b, 2);
    u32(b, 2);
    u16(b, 1);
    u16(b, 24);
    u32(b, 0);
    u32(b, static_cast<quint32>(pixels.size()));
    u32(b, 2835);
    u32(b, 2835);
    u32(b, 0);
    u32(b, 0);
    return b + pixels + QByteArray(padding, '\x55');
}

} // namespace test_support
