/*
 * Loads the table named by a SELECT into a snapshot and shares it with readers through a
 * mutex-guarded state. Opening builds the snapshot in a local variable, so a throw at any step
 * before publishing leaves the query closed and its data sources untold. Opening and closing both
 * end in publish, which swaps the state under the lock and notifies the sources after releasing
 * it.
 */
#include "TADOQuery.h"

#include "Allocator.h"
#include "Exception.h"
#include "SelectStatement.h"
#include "TADOConnection.h"
#include "TDataSource.h"
#include "UiThread.h"

#include <jet/database.h>
#include <jet/processors.h>
#include <jet/table_data.h>

#include <QCoreApplication>

#include <algorithm>

TADOQuery::TADOQuery(QObject* AOwner)
    : TComponent(AOwner),
      Connection([this] { return connection_; },
                 [this](TADOConnection* const& c) { set_connection(c); })
{
}

TADOQuery::~TADOQuery()
{
    if (connection_)
        connection_->detach(this);
    std::vector<TDataSource*> sources;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list under the lock lets the calls below run without it; the mutex is not
        // recursive, so a source calling back into Snapshot or detach would otherwise lock it
        // twice.
        sources.swap(sources_);
    }
    for (auto* s : sources)
        s->data_set_destroyed();
}

void TADOQuery::set_connection(TADOConnection* connection)
{
    if (connection == connection_)
        return;
    if (Active())
        throw Exception(QCoreApplication::translate("TADOQuery", "Cannot change the connection of the open query %1: close it first.")
                            .arg(objectName()));
    if (connection_)
        connection_->detach(this);
    connection_ = connection;
    if (connection_)
        connection_->attach(this);
}

void TADOQuery::connection_destroyed()
{
    // Closing first tells the sources the rows are gone; the pointer is then just cleared, with no
    // detach from a connection that is itself going away.
    Close();
    connection_ = nullptr;
}

void TADOQuery::Open()
{
    if (Active())
        return;
    if (!connection_)
        throw Exception(QCoreApplication::translate("TADOQuery", "The query %1 has no connection.").arg(objectName()));
    // The line break keeps words of neighbouring lines apart. Parsing comes before the connection
    // is opened, so a statement that fails to parse leaves the connection as it was.
    const auto statement = platform::select_statement::parse(SQL.join(u'\n'));
    connection_->Open();
    auto db = connection_->Database();
    if (!db)
        throw Exception(QCoreApplication::translate("TADOQuery", "The connection of the query %1 is closed.").arg(objectName()));

    platform::dataset_snapshot snapshot;
    snapshot.active = true;
    snapshot.format = db->format();
    // Decoded on every core; opened off the UI thread, on half of them, so
    // that the window is not crowded off the processor while it waits.
    jet::scan_options scan;
    // With 8 processors this gives 4 threads; with 1 the division gives 0, which max raises to 1.
    if (!platform::on_ui_thread())
        scan.threads = std::max(1u, jet::available_processors() / 2);
    platform::engine_call([&] {
        // Whoever lets go of the table last, the grid or the query, hands its
        // memory back to the system.
        std::shared_ptr<jet::table_data> data(new jet::table_data(db->read_table(statement.table.toStdString(), scan)),
                                              [](jet::table_data* t) {
                                                  delete t;
                                                  platform::give_back_free_memory();
                                              });
        if (statement.all_columns) {
            for (std::size_t i = 0; i < data->column_count(); ++i)
                snapshot.fields.push_back(i);
        } else {
            for (const auto& name : statement.columns) {
                const auto col = data->find_column(name.toStdString());
                // Must be tested before the cast below, which would turn a negative result into a
                // huge index.
                if (col < 0)
                    throw Exception(QCoreApplication::translate("TADOQuery", "The table %1 of %2 has no column named \"%3\".")
                                        .arg(statement.table, QString::fromStdString(db->path().string()), name));
                snapshot.fields.push_back(static_cast<std::size_t>(col));
            }
        }
        snapshot.data = std::move(data);
    });
    publish(std::move(snapshot));
}

void TADOQuery::Close()
{
    if (!Active())
        return;
    publish({});
}

bool TADOQuery::Active() const
{
    std::lock_guard lock(mutex_);
    return state_.active;
}

platform::dataset_snapshot TADOQuery::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void TADOQuery::publish(platform::dataset_snapshot snapshot)
{
    std::vector<TDataSource*> sources;
    {
        std::lock_guard lock(mutex_);
        std::swap(state_, snapshot);
        // A copy, so that a source attaching or detaching during its notification does not disturb
        // the loop.
        sources = sources_;
    }
    snapshot = {};  // the old rows are freed outside the lock
    for (auto* s : sources)
        s->data_set_changed();
}

void TADOQuery::attach(TDataSource* source)
{
    std::lock_guard lock(mutex_);
    sources_.push_back(source);
}

void TADOQuery::detach(TDataSource* source)
{
    std::lock_guard lock(mutex_);
    // Removes every entry for the source, even if it was attached twice; an unknown source changes
    // nothing.
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}
