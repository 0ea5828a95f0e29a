#include "GridModel.h"

#include <jet/table_data.h>

#include <QDateTime>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

QString date_text(double days)
{
    // Days since 1899-12-30; before that day the whole days count backwards
    // while the fraction still counts forwards from midnight.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QString::number(days);
    const double whole = std::trunc(days);
    auto seconds = static_cast<qint64>(std::llround(std::fabs(days - whole) * 86400.0));
    qint64 day = static_cast<qint64>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += days < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString currency_text(std::int64_t units)
{
    // Units of 1/10,000, shown with the four places the type keeps.
    const bool negative = units < 0;
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 10000)
        .arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

QString guid_text(std::string_view bytes)
{
    if (bytes.size() != 16)
        return QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex());
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The first three groups are stored little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    QString out = QStringLiteral("{");
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += u'-';
        out += QStringLiteral("%1").arg(b(static_cast<std::size_t>(order[i])), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out + u'}';
}

bool is_number(jet::column_type t)
{
    switch (t) {
    case jet::column_type::byte:
    case jet::column_type::integer:
    case jet::column_type::long_integer:
    case jet::column_type::currency:
    case jet::column_type::single_float:
    case jet::column_type::double_float:
    case jet::column_type::decimal:
        return true;
    default:
        return false;
    }
}

} // namespace

QString display_text(const jet::value_view& v)
{
    if (v.null)
        return QString();
    switch (v.type) {
    case jet::column_type::boolean:
        return v.integer ? QStringLiteral("True") : QStringLiteral("False");
    case jet::column_type::byte:
    case jet::column_type::integer:
    case jet::column_type::long_integer:
        return QString::number(v.integer);
    case jet::column_type::currency:
        return currency_text(v.integer);
    case jet::column_type::single_float:
        return QString::number(v.real, 'g', 7);
    case jet::column_type::double_float:
        return QString::number(v.real, 'g', 15);
    case jet::column_type::date_time:
        return date_text(v.real);
    case jet::column_type::text:
    case jet::column_type::memo:
    case jet::column_type::decimal:
        return QString::fromUtf8(v.bytes.data(), static_cast<qsizetype>(v.bytes.size()));
    case jet::column_type::replication_id:
        return guid_text(v.bytes);
    case jet::column_type::binary:
    case jet::column_type::ole:
        return QStringLiteral("(BLOB)");
    }
    return QString();
}

grid_model::grid_model(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void grid_model::set_field_names(const QStringList& names)
{
    beginResetModel();
    names_ = names;
    bind();
    endResetModel();
}

void grid_model::show(dataset_snapshot snapshot)
{
    beginResetModel();
    snapshot_ = std::move(snapshot);
    bind();
    endResetModel();
}

void grid_model::bind()
{
    columns_.clear();
    for (const auto& name : names_)
        columns_.push_back(snapshot_.field_column(name));
    const auto n = snapshot_.row_count();
    rows_ = n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    if (current_row_ >= rows_)
        current_row_ = -1;
}

void grid_model::set_current_row(int row)
{
    if (row == current_row_)
        return;
    const int old = current_row_;
    current_row_ = row;
    if (old >= 0 && old < rows_)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows_)
        emit headerDataChanged(Qt::Vertical, row, row);
}

const jet::column* grid_model::field(int column) const
{
    if (column < 0 || column >= columnCount() || !snapshot_.data)
        return nullptr;
    const auto c = columns_[static_cast<std::size_t>(column)];
    return c < 0 ? nullptr : &snapshot_.data->columns()[static_cast<std::size_t>(c)];
}

int grid_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int grid_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant grid_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount())
        return {};
    const auto column = columns_[static_cast<std::size_t>(index.column())];
    if (column < 0)
        return {};
    if (role == Qt::DisplayRole) {
        const auto v = snapshot_.data->value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(column));
        if (v.null)
            return {};
        return display_text(v);
    }
    if (role == null_role)
        return snapshot_.data->value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(column)).null;
    if (role == Qt::TextAlignmentRole && is_number(snapshot_.data->columns()[static_cast<std::size_t>(column)].type))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant grid_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < names_.size())
        return names_[section];
    return {};
}

Qt::ItemFlags grid_model::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace platform
