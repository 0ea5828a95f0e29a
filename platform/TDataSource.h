#pragma once

#include "Classes.h"
#include "Property.h"

#include <memory>
#include <vector>

class TADOQuery;

namespace platform {

// What a data source tells the controls that show its data set. Both calls
// come on the UI thread.
class data_link {
public:
    // The data set opened, closed or is another one: read its current state.
    virtual void data_set_changed() = 0;
    virtual void data_source_destroyed() = 0;

protected:
    ~data_link() = default;
};

} // namespace platform

// Links a query to the controls showing it. A query may open or close on any
// thread; the controls are told on the UI thread, at once when that is the
// calling thread, otherwise through the UI thread's queue without waiting.
// Work queued by one thread runs in order, so the controls are up to date
// before anything that thread hands to the UI thread later.
class TDataSource : public TComponent {
public:
    explicit TDataSource(QObject* AOwner = nullptr);
    ~TDataSource() override;

    platform::property<TADOQuery*> DataSet;

    // UI thread only.
    void add_link(platform::data_link* link);
    void remove_link(platform::data_link* link);

private:
    friend class TADOQuery;
    void set_data_set(TADOQuery* query);
    void data_set_changed();
    void data_set_destroyed();
    void notify_links();

    TADOQuery* data_set_ = nullptr;
    std::vector<platform::data_link*> links_;
    // Lets queued notifications find out whether this source still exists.
    std::shared_ptr<TDataSource*> alive_;
};
