#include "ole_bytes.h"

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
    u32(b, static_cast<quint32>(s.size() + 1));
    b += zero_ended(s);
}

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
    u32(b, static_cast<quint32>(temp.size() + 1));
    b += zero_ended(temp);
    u32(b, static_cast<quint32>(bytes.size()));
    b += bytes;
    if (!ansi_only) {
        utf16(b, QString::fromLatin1(temp));
        utf16(b, unicode_name.isEmpty() ? QString::fromLatin1(ansi_name) : unicode_name);
        utf16(b, QString::fromLatin1(source));
    }
    return b;
}

QByteArray package_link(const QByteArray& path)
{
    QByteArray b;
    u16(b, 2);
    const int slash = path.lastIndexOf('\\');
    b += zero_ended(path.mid(slash + 1)) + zero_ended(path);
    u32(b, 0x00010000);
    u16(b, 1);
    return b + zero_ended(path);
}

QByteArray small_bitmap()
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
    return b + pixels;
}

} // namespace test_support
