/*
 * Two process-wide lists hold the registered roots and the requests still waiting for a component.
 * request_component looks a name up at once and queues it if that fails; resolve_references tries
 * the queue again. Neither list owns the objects: roots are raw pointers and must be unregistered
 * before they are destroyed, while a requester is followed by a QPointer that turns null.
 */
#include "Components.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

struct request {
    QPointer<QObject> requester;
    QString name;
    std::function<void(QObject*)> bind;
};

std::vector<QObject*>& roots()
{
    static std::vector<QObject*> r;
    return r;
}

std::vector<request>& requests()
{
    static std::vector<request> r;
    return r;
}

} // namespace

void register_root(QObject* root)
{
    roots().push_back(root);
}

void unregister_root(QObject* root)
{
    auto& r = roots();
    r.erase(std::remove(r.begin(), r.end(), root), r.end());
}

QObject* find_component(const QString& qualified_name)
{
    // "DMMain.dsMSG" splits at index 6. A name with no dot, or with nothing before or after it,
    // gives null.
    const auto dot = qualified_name.indexOf(u'.');
    if (dot <= 0 || dot + 1 >= qualified_name.size())
        return nullptr;
    const QString root_name = qualified_name.left(dot);
    const QString component = qualified_name.mid(dot + 1);
    for (auto* root : roots())
        if (root->objectName().compare(root_name, Qt::CaseInsensitive) == 0)
            if (auto* c = root->findChild<QObject*>(component, Qt::FindDirectChildrenOnly))
                return c;
    return nullptr;
}

void request_component(QObject* requester, const QString& qualified_name,
                       std::function<void(QObject*)> bind)
{
    auto& r = requests();
    // Dropped before the lookup, so a request bound at once also cancels the requester's older
    // one.
    r.erase(std::remove_if(r.begin(), r.end(), [&](const request& q) { return q.requester == requester; }),
            r.end());
    if (auto* c = find_component(qualified_name)) {
        bind(c);
        return;
    }
    r.push_back({requester, qualified_name, std::move(bind)});
}

void resolve_references()
{
    // Taken out first: a bind may itself request another component.
    auto pending = std::move(requests());
    // A moved-from vector has no promised content, so it is emptied before requests are put back.
    requests().clear();
    for (auto& q : pending) {
        if (!q.requester)
            continue;
        if (auto* c = find_component(q.name))
            q.bind(c);
        else
            requests().push_back(std::move(q));
    }
}

int pending_references()
{
    auto& r = requests();
    return static_cast<int>(std::count_if(r.begin(), r.end(), [](const request& q) { return !q.requester.isNull(); }));
}

} // namespace platform
