#pragma once

#include "Classes.h"
#include "DatasetSnapshot.h"
#include "Property.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

class TADOConnection;
class TDataSource;

// Every cursor is served as a static one: the query reads the whole table
// when it opens.
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

// A SELECT over one table of the connection's database (see
// SelectStatement.h). Open reads the rows on the calling thread; the
// finished snapshot is then published and the data sources are told.
//
// Threading: Open and Close are made for one thread at a time; Active() and
// Snapshot() may be called from any thread at any time.
class TADOQuery : public TComponent {
public:
    explicit TADOQuery(QObject* AOwner = nullptr);
    ~TADOQuery() override;

    // Raises Exception when assigned while the query is open.
    platform::property<TADOConnection*> Connection;
    TCursorType CursorType = ctKeyset;
    QStringList SQL;

    // Opens the connection when it is closed. Raises Exception with the
    // engine's message on failure and stays closed. Does nothing when open.
    void Open();
    void Close();
    bool Active() const;

    platform::dataset_snapshot Snapshot() const;

private:
    friend class TADOConnection;
    friend class TDataSource;
    void connection_destroyed();
    void set_connection(TADOConnection* connection);
    void attach(TDataSource* source);
    void detach(TDataSource* source);
    void publish(platform::dataset_snapshot snapshot);

    TADOConnection* connection_ = nullptr;
    mutable std::mutex mutex_;  // guards state_ and sources_; never held while reading the file
    platform::dataset_snapshot state_;
    std::vector<TDataSource*> sources_;
};
