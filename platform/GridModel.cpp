/*
 * Serves a snapshot to item views and makes text of a value only when data() is asked for it. Both
 * show() and set_field_names() run bind() inside a model reset, which maps each field name to a
 * snapshot column. rows_ is what the views have been told of and may trail target_rows_ while
 * grow() adds the rest from the event loop. Every change of rows_ therefore has to sit between the
 * matching begin and end calls, or the views would hold wrong row counts.
 */
#include "GridModel.h"

#include <jet/column_kinds.h>
#include <jet/table_data.h>
#include <jet/value_text.h>

#include "UiThread.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <string>

namespace platform {
namespace {

bool is_number(jet::column_type t)
{
    return jet::kind_of(t).number;
}

} // namespace

QString display_text(const jet::value_view& v)
{
    if (v.null)
        return QString();
    // Two presentations of the grid's own; every other value reads as the
    // engine writes it, so that the grid and jetdb show it alike.
    switch (v.type) {
    case jet::column_type::boolean:
        return v.integer ? QStringLiteral("True") : QStringLiteral("False");
    case jet::column_type::ole:
        return QStringLiteral("(BLOB)");  // an object of any size, not for a cell
    case jet::column_type::byte:
    case jet::column_type::integer:
    case jet::column_type::long_integer:
    case jet::column_type::currency:
    case jet::column_type::single_float:
    case jet::column_type::double_float:
    case jet::column_type::date_time:
    case jet::column_type::binary:
    case jet::column_type::text:
    case jet::column_type::memo:
    case jet::column_type::replication_id:
    case jet::column_type::decimal:
    case jet::column_type::complex:
    case jet::column_type::big_int:
    case jet::column_type::date_time_ext:
    case jet::column_type::unknown:
        break;
    }
    std::string text;
    jet::append_text(text, v);
    // The size is passed along so that a zero character inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    // A snapshot of 2,000,000 rows shows 1,048,576 at once; grow() then adds 524,288 and finally
    // 427,136.
    rows_ = std::min(target_rows_, rows_first_step);
    if (current_row_ >= rows_)
        current_row_ = -1;
    endResetModel();
    // The queued work remembers this number. It reports itself finished when the model is gone,
    // when a later show() has raised the number, or when grow() has reached the target; without
    // the check, work left from an older snapshot would add rows alongside the newer one's.
    const unsigned shown = ++generation_;
    if (rows_ < target_rows_) {
        platform::continue_on_ui([self = QPointer<grid_model>(this), shown] {
            return !self || self->generation_ != shown || self->grow();
        });
    }
}

// Needs rows_ below target_rows_, since an empty range must not be announced to the views. show()
// queues it only when rows remain, and its result is true as soon as none do.
bool grid_model::grow()
{
    const int more = std::min(target_rows_ - rows_, rows_per_step);
    beginInsertRows(QModelIndex(), rows_, rows_ + more - 1);
    rows_ += more;
    endInsertRows();
    return rows_ >= target_rows_;
}

void grid_model::bind()
{
    // columns_ must keep one entry per name: data() and field() check a column against the names
    // and then index columns_ with it.
    columns_.clear();
    for (const auto& name : names_)
        columns_.push_back(snapshot_.field_column(name));
    const auto n = snapshot_.row_count();
    // Qt counts rows in int, so a longer snapshot is cut at INT_MAX.
    target_rows_ = n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    // After a mere change of names the target is the same, so the rows already shown stay and any
    // growth under way carries on.
    rows_ = std::min(rows_, target_rows_);
    if (current_row_ >= rows_)
        current_row_ = -1;
}

void grid_model::set_current_row(int row)
{
    // Only the header cells that lose or gain the mark are announced, not the whole column. A row
    // outside those shown is remembered without a signal, as the views know no such header yet.
    if (row == current_row_)
        return;
    const int old = current_row_;
    current_row_ = row;
    if (old >= 0 && old < rows_)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows_)
        emit headerDataChanged(Qt::Vertical, row, row);
}

// The result points into the snapshot's data and is good only as long as that data lives, so it
// should not be kept across a show().
const jet::column* grid_model::field(int column) const
{
    if (column < 0 || column >= columnCount() || !snapshot_.data)
        return nullptr;
    const auto c = columns_[static_cast<std::size_t>(column)];
    return c < 0 ? nullptr : &snapshot_.data->columns()[static_cast<std::size_t>(c)];
}

int grid_model::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell, and a table has none.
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
    // An unbound column answers every role with an invalid value. The delegate reads that as false
    // for null_role, so the cell stays blank instead of showing NULL.
    if (column < 0)
        return {};
    if (role == Qt::DisplayRole) {
        const auto v = snapshot_.data->value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(column));
        // NULL has no display text here; cell_delegate learns of it through null_role and draws
        // the word itself.
        if (v.null)
            return {};
        return display_text(v);
    }
    if (role == null_role)
        return snapshot_.data->value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(column)).null;
    if (role == number_role)
        return is_number(snapshot_.data->columns()[static_cast<std::size_t>(column)].type);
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
