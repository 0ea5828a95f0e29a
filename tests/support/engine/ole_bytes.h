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

// A 2x2 24-bit .bmp file.
QByteArray small_bitmap();

} // namespace test_support
