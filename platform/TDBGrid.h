#pragma once

#include "GridModel.h"
#include "Property.h"
#include "TDataSource.h"

#include <QStringList>
#include <QTableView>

// Shows a data source's query as a read-only grid of whole-row selection,
// with column titles (at the left, as the platform's grids draw them) and an
// indicator column marking the current row. A new current row scrolls into
// view up or down only; only moving along the row scrolls sideways.
// Columns are bound by field name and sized from the field's type and
// length, not from the rows. Tab walks the cells and then leaves the grid;
// Ctrl+Tab leaves at once. UI thread only.
class TDBGrid : public QTableView, private platform::data_link {
    Q_OBJECT
    // The data source by qualified name, for a form loaded before the module
    // that holds it: bound as soon as that module exists.
    Q_PROPERTY(QString DataSourceName READ DataSourceName WRITE SetDataSourceName)
    // The field names of the columns, in order.
    Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)

public:
    explicit TDBGrid(QWidget* AParent = nullptr);
    ~TDBGrid() override;

    platform::property<TDataSource*> DataSource;

    QString DataSourceName() const { return data_source_name_; }
    void SetDataSourceName(const QString& AName);

    QStringList Columns() const { return model_->field_names(); }
    void SetColumns(const QStringList& AFieldNames);

    const platform::grid_model* Model() const { return model_; }

    // Whether the cell's column is too narrow for its whole text.
    bool CellElided(const QModelIndex& AIndex) const;
    // Whether less than the cell's whole text can be seen: elided, or cut
    // by the edge of the grid. Such a cell shows its text as a tooltip.
    bool CellTextHidden(const QModelIndex& AIndex) const;
    // The selected rows as tab-separated text of every column, one line
    // each, as a spreadsheet pastes it.
    QString SelectedRowsText() const;

    // A tooltip shows at most this many characters of a cell.
    static constexpr int MaxTipChars = 2000;

protected:
    bool event(QEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void set_data_source(TDataSource* source);
    void data_set_changed() override;
    void data_source_destroyed() override;
    void fit_rows();
    void fit_columns();
    int column_width(int column) const;
    int text_margin() const;
    void adapt_palette();

    platform::grid_model* model_;
    TDataSource* data_source_ = nullptr;
    QString data_source_name_;
    bool along_the_row_ = false;  // while a key moves the current cell within its row
};
