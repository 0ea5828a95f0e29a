/*
 * Passes a query's changes on to the linked controls. Setting another query, or a call from the
 * current one, leads to notify_links, directly or as a task posted to the UI thread. Links are
 * plain pointers, so a control must remove itself before it dies.
 */
#include "TDataSource.h"

#include "TADOQuery.h"
#include "UiThread.h"

#include <QCoreApplication>

#include <algorithm>

TDataSource::TDataSource(QObject* AOwner)
    : TComponent(AOwner),
      DataSet([this] { return data_set_; }, [this](TADOQuery* const& q) { set_data_set(q); }),
      alive_(std::make_shared<TDataSource*>(this))
{
}

TDataSource::~TDataSource()
{
    // Queued notifications then find their weak pointer expired and do nothing.
    alive_.reset();
    if (data_set_)
        data_set_->detach(this);
    auto links = links_;
    links_.clear();
    for (auto* l : links)
        l->data_source_destroyed();
}

void TDataSource::set_data_set(TADOQuery* query)
{
    if (query == data_set_)
        return;
    if (data_set_)
        data_set_->detach(this);
    data_set_ = query;
    if (data_set_)
        data_set_->attach(this);
    data_set_changed();
}

void TDataSource::add_link(platform::data_link* link)
{
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void TDataSource::remove_link(platform::data_link* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSource::data_set_changed()
{
    // Without an application there is no UI thread to hand over to.
    if (!QCoreApplication::instance() || platform::on_ui_thread()) {
        notify_links();
        return;
    }
    std::weak_ptr<TDataSource*> alive = alive_;
    // Not queued once the event loop has ended, when no window is left to
    // update.
    [[maybe_unused]] const bool queued = platform::post_to_ui([alive] {
        if (auto self = alive.lock())
            (*self)->notify_links();
    });
}

void TDataSource::data_set_destroyed()
{
    // Cleared before the links are told, so that they read null and not the dying query.
    data_set_ = nullptr;
    data_set_changed();
}

void TDataSource::notify_links()
{
    // A copy, so that a link may add or remove links from its callback without upsetting the loop.
    auto links = links_;
    for (auto* l : links)
        l->data_set_changed();
}
