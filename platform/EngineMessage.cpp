#include "EngineMessage.h"

#include <QCoreApplication>
#include <QFile>

namespace platform {
namespace {

QString utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QString engine_message(const jet::error& e)
{
    const jet::error_details& d = e.details();
    const QString file = QFile::decodeName(QByteArray::fromStdString(d.path));
    const QString detail = utf8(d.detail);
    using k = jet::error_kind;
    switch (d.kind) {
    case k::no_file_named:
        return QCoreApplication::translate("EngineMessage", "No database file was named.");
    case k::not_found:
        return QCoreApplication::translate("EngineMessage", "%1: the file could not be found (no such file)").arg(file);
    case k::access_denied:
        return QCoreApplication::translate("EngineMessage", "%1: cannot be read: permission denied").arg(file);
    case k::unreadable:
        return QCoreApplication::translate("EngineMessage", "%1: cannot be read: %2").arg(file, detail);
    case k::not_a_file:
        return QCoreApplication::translate("EngineMessage", "%1: is a directory or a device, not a database file").arg(file);
    case k::empty_file:
        return QCoreApplication::translate("EngineMessage", "%1: the file is empty, not a database").arg(file);
    case k::not_a_database:
        return QCoreApplication::translate("EngineMessage", "%1: is not an Access database (no Jet signature at its start)").arg(file);
    case k::encrypted:
        return QCoreApplication::translate("EngineMessage", "%1: is encrypted with an Office scheme (%2), which is not supported yet").arg(file, detail);
    case k::msisam_format:
        return QCoreApplication::translate("EngineMessage", "%1: is a Microsoft Money (MSISAM) file, not an Access database").arg(file);
    case k::unknown_version:
        return QCoreApplication::translate("EngineMessage", "%1: has an unknown Jet version %2").arg(file, detail);
    case k::truncated:
        return QCoreApplication::translate("EngineMessage", "%1: is truncated or damaged").arg(file);
    case k::too_large:
        return QCoreApplication::translate("EngineMessage", "%1: is larger than any Jet database can be").arg(file);
    case k::password_required:
        return QCoreApplication::translate("EngineMessage", "%1: is protected by a password, and none was given").arg(file);
    case k::password_wrong:
        return QCoreApplication::translate("EngineMessage", "%1: is protected by a password, and the password given is wrong").arg(file);
    case k::damaged:
        if (d.page && d.offset)
            return QCoreApplication::translate("EngineMessage", "%1: the database is damaged: page %2, offset %3")
                .arg(file, QString::number(*d.page), QStringLiteral("0x%1").arg(*d.offset, 0, 16));
        return QCoreApplication::translate("EngineMessage", "%1: the database is damaged").arg(file);
    case k::no_such_table:
        return QCoreApplication::translate("EngineMessage", "%1: has no table named \"%2\"").arg(file, detail);
    case k::out_of_memory:
        return QCoreApplication::translate("EngineMessage", "The values of column %1 are too large to hold in memory.").arg(detail);
    case k::other:
        break;
    }
    return QString::fromUtf8(e.what());
}

} // namespace platform
