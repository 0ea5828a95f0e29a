#pragma once

#include "Classes.h"
#include "Property.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace jet {
class database;
}
class TADOQuery;

// Only one mode is served: the engine always reads the file without locking
// it, which is what cmShareDenyNone asks for.
enum TConnectMode { cmUnknown, cmShareDenyNone };

// A connection to an Access database file through our Jet engine, named by an
// OLE DB connection string (see ConnectionString.h for the syntax).
//
// Threading: made for one thread at a time; callers that share a connection
// between threads serialise their use of it. Connected() and the
// connection string may be read at any time.
class TADOConnection : public TComponent {
public:
    explicit TADOConnection(QObject* AOwner = nullptr);
    ~TADOConnection() override;

    // Assigning it while the connection is open raises Exception: close first.
    platform::property<QString> ConnectionString;
    // The engine never asks for a name or password; the field is kept for the
    // module's description.
    bool LoginPrompt = true;
    TConnectMode Mode = cmUnknown;
    // Used when the connection string names no provider.
    QString Provider;

    // Raises Exception when the string cannot be read, names another provider
    // or no Data Source, or when the file cannot be opened (missing,
    // damaged, wrong or missing password). Does nothing when open.
    void Open();
    // Closes the queries using this connection, then the connection. Harmless
    // when closed.
    void Close();
    bool Connected() const;

    // The open database, shared by the queries; null when closed.
    std::shared_ptr<jet::database> Database() const;

private:
    friend class TADOQuery;
    void attach(TADOQuery* query);
    void detach(TADOQuery* query);

    QString connection_string() const;
    void set_connection_string(const QString& text);

    mutable std::mutex mutex_;
    QString connection_string_;
    std::shared_ptr<jet::database> database_;
    std::vector<TADOQuery*> datasets_;
};
