/*
 * An engine error becomes one translated sentence, chosen by the kind in its details. The path and
 * the detail text are converted first and then fill the placeholders of that sentence; for damage,
 * a page and an offset may join them. A kind without a sentence of its own falls through to the
 * engine's what() text. Nothing is kept between calls.
 */
#include "EngineMessage.h"

#include <QCoreApplication>
#include <QFile>

namespace platform {
namespace {

// The size is passed along so that a null byte does not cut the text short.
QString utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// What happened comes first and the file after it: a log line that does not
// wrap shows the reason, however long the path.
QString engine_message(const jet::error& e)
{
    const jet::error_details& d = e.details();
    // The path holds bytes as the file system uses them, so it goes through Qt's file name
    // decoding and not through utf8().
    const QString file = QFile::decodeName(QByteArray::fromStdString(d.path));
    const QString detail = utf8(d.detail);
    using k = jet::error_kind;
    switch (d.kind) {
    case k::no_file_named:
        return QCoreApplication::translate("EngineMessage", "No database file was named.");
    case k::not_found:
        return QCoreApplication::translate("EngineMessage", "The file could not be found: %1").arg(file);
    case k::access_denied:
        return QCoreApplication::translate("EngineMessage", "Permission denied, the file cannot be read: %1").arg(file);
    case k::unreadable:
        // %1 is the file and %2 the detail, whichever comes first in the sentence. Passing both to
        // one arg() call replaces them in a single pass, so a file named "a%2.mdb" keeps its name;
        // chained calls would put the detail into it.
        return QCoreApplication::translate("EngineMessage", "The file cannot be read (%2): %1").arg(file, detail);
    case k::not_a_file:
        // These words are matched exactly against the engine's detail, so they must stay the same
        // as the ones it sets. Any other word gets the general sentence below.
        if (d.detail == "directory")
            return QCoreApplication::translate("EngineMessage", "This is a folder, not a database file: %1").arg(file);
        if (d.detail == "fifo")
            return QCoreApplication::translate("EngineMessage", "This is a named pipe (FIFO), not a database file: %1").arg(file);
        if (d.detail == "socket")
            return QCoreApplication::translate("EngineMessage", "This is a socket, not a database file: %1").arg(file);
        if (d.detail == "device")
            return QCoreApplication::translate("EngineMessage", "This is a device, not a database file: %1").arg(file);
        return QCoreApplication::translate("EngineMessage", "This is not a regular file, so not a database file: %1").arg(file);
    case k::empty_file:
        return QCoreApplication::translate("EngineMessage", "The file is empty, not a database: %1").arg(file);
    case k::not_a_database:
        return QCoreApplication::translate("EngineMessage", "Not an Access database (no Jet signature at its start): %1").arg(file);
    case k::encrypted:
        return QCoreApplication::translate("EngineMessage", "Encrypted with an Office scheme (%2), which is not supported yet: %1").arg(file, detail);
    case k::msisam_format:
        return QCoreApplication::translate("EngineMessage", "A Microsoft Money (MSISAM) file, not an Access database: %1").arg(file);
    case k::unknown_version:
        return QCoreApplication::translate("EngineMessage", "Unknown Jet version %2: %1").arg(file, detail);
    case k::truncated:
        return QCoreApplication::translate("EngineMessage", "The file is truncated or damaged: %1").arg(file);
    case k::too_large:
        return QCoreApplication::translate("EngineMessage", "Larger than any Jet database can be: %1").arg(file);
    case k::password_required:
        return QCoreApplication::translate("EngineMessage", "A password is needed: %1").arg(file);
    case k::password_wrong:
        return QCoreApplication::translate("EngineMessage", "The password is wrong: %1").arg(file);
    case k::damaged: {
        // The engine's reason, in its words; a page of 0 with no offset is
        // no place the engine pointed to.
        const QString& reason = detail;
        // Both values must be present before they are read. Page 0 with offset 16 counts as a
        // place, and so does page 3 with offset 0; only 0 and 0 together do not.
        const bool placed = d.page && d.offset && (*d.page != 0 || *d.offset != 0);
        // The page is shown in decimal and the offset in hexadecimal: offset 4096 reads 0x1000.
        if (placed && !reason.isEmpty())
            return QCoreApplication::translate("EngineMessage", "The database is damaged at page %2, offset %3 (%4): %1")
                .arg(file, QString::number(*d.page), QStringLiteral("0x%1").arg(*d.offset, 0, 16), reason);
        if (placed)
            return QCoreApplication::translate("EngineMessage", "The database is damaged at page %2, offset %3: %1")
                .arg(file, QString::number(*d.page), QStringLiteral("0x%1").arg(*d.offset, 0, 16));
        if (!reason.isEmpty())
            return QCoreApplication::translate("EngineMessage", "The database is damaged (%2): %1").arg(file, reason);
        return QCoreApplication::translate("EngineMessage", "The database is damaged: %1").arg(file);
    }
    case k::unknown_code_page:
        return QCoreApplication::translate("EngineMessage", "The text is in code page %2, which cannot be decoded: %1")
            .arg(file, detail);
    case k::no_such_table:
        return QCoreApplication::translate("EngineMessage", "No table named \"%2\": %1").arg(file, detail);
    case k::linked_table:
        // For this kind the detail says where the rows are, while %1 is still the file that was
        // opened.
        return QCoreApplication::translate("EngineMessage", "This is a linked table; its rows are in %2: %1").arg(file, detail);
    case k::out_of_memory:
        // Here the detail is the column, and it takes %1 because the sentence does not name the
        // file.
        return QCoreApplication::translate("EngineMessage", "The values of column %1 are too large to hold in memory.").arg(detail);
    // There is no default label, so a compiler can warn when a new kind has no case; such a kind
    // would also reach the what() text below.
    case k::other:
        break;
    }
    return QString::fromUtf8(e.what());
}

} // namespace platform
