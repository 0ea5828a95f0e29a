#pragma once

#include "GridModel.h"
#include "Property.h"
#include "TDataSource.h"

#include <QStringList>
#include <QTableView>

// Shows a data source's query as a read-only grid of whole-row selection,
// with column titles and an indicator column marking the current row.
// Columns are bound by field name. UI thread only.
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

protected:
    void changeEvent(QEvent* event) override;

private:
    void set_data_source(TDataSource* source);
    void data_set_changed() override;
    void data_source_destroyed() override;
    void fit_rows();

    platform::grid_model* model_;
    TDataSource* data_source_ = nullptr;
    QString data_source_name_;
};
