#pragma once

// OLE Object fields as Access wraps them, built from the documented layout
// (Access's object header around an OLE1 object, [MS-OLEDS]), for a writer
// that stores OLE fields as the bytes it is given.

#include <QByteArray>
#include <QString>

namespace test_support {

// Access's header (display name, class), then an embedded OLE1 object of
// the class holding native.
QByteArray ole_embedded(const QByteArray& class_name, const QByteArray& native,
                        const QByteArray& display_name = "Object");
// The same header, then a linked OLE1 object whose topic is path.
QByteArray ole_linked(const QByteArray& class_name, const QByteArray& path);

// The Packager's native data: a file packaged whole under its ANSI name,
// then the three paths as UTF-16 (temporary path, file name, source path)
// unless ansi_only.
QByteArray package_file(const QByteArray& ansi_name, const QByteArray& bytes, const QString& unicode_name = {},
                        bool ansi_only = false);
// The Packager's native data for a link to path.
QByteArray package_link(const QByteArray& path);

// An OLE2 compound file ([MS-CFB], version 3) whose root storage holds a
// \1CompObj stream and a \1Ole10Native stream of data's size, then data:
// in 512-byte sectors from 4096 bytes on, else in the mini stream.
QByteArray ole2_storage(const QByteArray& data);

// A 2x2 24-bit .bmp file; with padding, that many bytes more after it.
QByteArray small_bitmap(int padding = 0);

} // namespace test_support
