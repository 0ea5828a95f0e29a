#pragma once

#include "DatasetSnapshot.h"

#include <jet/types.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace platform {

// A read-only table over a query's snapshot: one column per field name
// given, bound by name; a name the query has no field for shows empty. Only
// the cells asked for are turned into text, so a million rows cost nothing
// until they are scrolled to. A view keeps a little for every row, so the
// rows of a very large snapshot come in steps, one per turn of the event
// loop, and work queued for the UI thread meanwhile waits for the last.
// UI thread only.
class grid_model : public QAbstractTableModel {
public:
    explicit grid_model(QObject* parent = nullptr);

    void set_field_names(const QStringList& names);
    const QStringList& field_names() const { return names_; }

    // Shows this snapshot from now on (a model reset).
    void show(dataset_snapshot snapshot);
    // Rows a view takes in one step. The first step is a model reset, which
    // costs a view (its row header above all) about a quarter of what
    // inserting as many rows later does, so it takes twice as many: a table
    // of a million rows goes in at once.
    static constexpr int rows_first_step = 1 << 20;
    static constexpr int rows_per_step = 1 << 19;
    const dataset_snapshot& snapshot() const { return snapshot_; }

    // The row marked in the indicator column, or -1.
    void set_current_row(int row);
    int current_row() const { return current_row_; }

    // data() for this role is true for a cell that holds NULL, false for
    // one that holds a value, and invalid where no field is bound.
    static constexpr int null_role = Qt::UserRole + 1;
    // data() for this role is true for a cell of a number column.
    static constexpr int number_role = Qt::UserRole + 2;

    // The field shown in that column, or null when the query has none of
    // that name.
    const jet::column* field(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void bind();
    bool grow();

    QStringList names_;
    dataset_snapshot snapshot_;
    std::vector<std::ptrdiff_t> columns_;  // per field name: the snapshot's column, or -1
    int rows_ = 0;         // shown so far
    int target_rows_ = 0;  // the snapshot's
    int current_row_ = -1;
    unsigned generation_ = 0;  // counts the snapshots shown
};

// The text a grid shows for one cell.
QString display_text(const jet::value_view& v);

} // namespace platform
