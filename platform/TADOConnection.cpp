/*
 * Opens a database file named by a connection string and tells the attached queries when it closes
 * or goes away. Open() checks the whole string before it touches the file and stores the database
 * last, so a failed Open() leaves the connection closed. mutex_ guards the string, the database
 * pointer and the list of queries. It is not recursive, so it is released before a query is
 * called: attach(), detach() and Database() take it themselves.
 */
#include "TADOConnection.h"

#include "ConnectionString.h"
#include "Exception.h"
#include "TADOQuery.h"

#include <jet/database.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <utility>

namespace {

const QString jet_provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString key_provider = QStringLiteral("Provider");
const QString key_data_source = QStringLiteral("Data Source");
const QString key_password = QStringLiteral("Jet OLEDB:Database Password");
const QString key_persist = QStringLiteral("Persist Security Info");
const QString key_user = QStringLiteral("User ID");
const QString key_user_password = QStringLiteral("Password");
const QString key_mode = QStringLiteral("Mode");

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Compares without regard to case, so "TRUE", "Yes" and "1" all count as true. Anything else
// outside the two lists, an empty value included, raises Exception with the property's name.
bool parse_bool(const QString& name, const QString& value)
{
    for (const char* yes : {"true", "yes", "1"})
        if (same(value, QLatin1String(yes)))
            return true;
    for (const char* no : {"false", "no", "0"})
        if (same(value, QLatin1String(no)))
            return false;
    throw Exception(QCoreApplication::translate("TADOConnection", "The connection string gives \"%1\" for %2: expected True or False.")
                        .arg(value, name));
}

} // namespace

// The property stores no text itself: reading and assigning go to connection_string_ through these
// two functions. They capture this, which holds because a property can be neither copied nor moved
// away from its owner.
TADOConnection::TADOConnection(QObject* AOwner)
    : TComponent(AOwner),
      ConnectionString([this] { return connection_string(); },
                       [this](const QString& s) { set_connection_string(s); })
{
}

TADOConnection::~TADOConnection()
{
    std::vector<TADOQuery*> datasets;
    {
        std::lock_guard lock(mutex_);
        // Swapping leaves the member list empty, so a query that detaches while being told finds
        // nothing to remove, and the loop runs over a list nobody else changes.
        datasets.swap(datasets_);
    }
    for (auto* q : datasets)
        q->connection_destroyed();
}

QString TADOConnection::connection_string() const
{
    std::lock_guard lock(mutex_);
    return connection_string_;
}

void TADOConnection::set_connection_string(const QString& text)
{
    std::lock_guard lock(mutex_);
    // Tests the pointer directly because Connected() would lock mutex_ a second time. Test and
    // assignment share one lock, so the connection cannot become open between them.
    if (database_)
        throw Exception(QCoreApplication::translate("TADOConnection", "Cannot change the connection string of an open connection: close it first."));
    connection_string_ = text;
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    const auto cs = platform::connection_string::parse(connection_string());

    // An unknown name stops the opening, so a misspelt property is reported instead of being
    // silently passed over.
    for (const auto& p : cs.pairs()) {
        const bool known = same(p.name, key_provider) || same(p.name, key_data_source)
                           || same(p.name, key_password) || same(p.name, key_persist)
                           || same(p.name, key_user) || same(p.name, key_user_password)
                           || same(p.name, key_mode);
        if (!known)
            throw Exception(QCoreApplication::translate("TADOConnection", "The connection string names the unknown property \"%1\".").arg(p.name));
    }

    const QString provider = cs.value(key_provider).value_or(Provider).trimmed();
    if (provider.isEmpty())
        throw Exception(QCoreApplication::translate("TADOConnection", "The connection string names no provider: expected Provider=%1.").arg(jet_provider));
    if (!same(provider, jet_provider))
        throw Exception(QCoreApplication::translate("TADOConnection", "The provider \"%1\" is not available: only %2 is served.").arg(provider, jet_provider));

    const QString data_source = cs.value(key_data_source).value_or(QString());
    if (data_source.isEmpty())
        throw Exception(QCoreApplication::translate("TADOConnection", "The connection string has no Data Source: it must name the database file."));

    // Workgroup security is not part of the engine; only the Admin account
    // with no password, which Jet assumes anyway, can be named.
    const QString user = cs.value(key_user).value_or(QString());
    const QString user_password = cs.value(key_user_password).value_or(QString());
    if ((!user.isEmpty() && !same(user, QStringLiteral("Admin"))) || !user_password.isEmpty())
        throw Exception(QCoreApplication::translate("TADOConnection", "Workgroup security (User ID and Password) is not supported; "
                                       "a database password goes in %1.").arg(key_password));

    // Read before the file is opened, so that a bad value is reported without a database having
    // been loaded. A string that does not mention it counts as False.
    const bool persist = parse_bool(key_persist, cs.value(key_persist).value_or(QStringLiteral("False")));

    jet::open_options options;
    options.password = cs.value(key_password).value_or(QString()).toStdString();
    // Runs without the lock, so Connected() and the connection string can be read from other
    // threads while a slow file opens. engine_call turns the engine's errors into Exception, and
    // db is discarded if anything throws.
    auto db = platform::engine_call([&] {
        return std::make_shared<jet::database>(
            jet::database::open(QFile::encodeName(data_source).toStdString(), std::move(options)));
    });

    // One lock covers both changes, so a reader cannot find the connection open while the string
    // still shows a password that is about to be taken out.
    std::lock_guard lock(mutex_);
    database_ = std::move(db);
    // Without Persist Security Info the password is not kept in the string
    // that can be read back; opening it again after a close needs it again.
    if (!persist && cs.value(key_password))
        connection_string_ = cs.text_without(key_password);
}

void TADOConnection::Close()
{
    std::vector<TADOQuery*> datasets;
    {
        std::lock_guard lock(mutex_);
        // A copy, because a query's Close() may change the list, and because this function itself
        // leaves the queries attached for a later Open(). The destructor empties the list instead.
        datasets = datasets_;
    }
    // The queries go first, while the database is still there for them.
    for (auto* q : datasets)
        q->Close();
    std::lock_guard lock(mutex_);
    // Gives up only this connection's share; the database object lives on until the last holder of
    // a pointer from Database() lets go.
    database_.reset();
}

bool TADOConnection::Connected() const
{
    std::lock_guard lock(mutex_);
    return database_ != nullptr;
}

std::shared_ptr<jet::database> TADOConnection::Database() const
{
    std::lock_guard lock(mutex_);
    return database_;
}

// The list holds plain pointers and owns nothing, so a query must detach before it is destroyed;
// otherwise Close() or the destructor would call a dead object.
void TADOConnection::attach(TADOQuery* query)
{
    std::lock_guard lock(mutex_);
    datasets_.push_back(query);
}

void TADOConnection::detach(TADOQuery* query)
{
    std::lock_guard lock(mutex_);
    // Removes every entry for the query and does nothing when there is none, so detaching twice is
    // harmless.
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), query), datasets_.end());
}
