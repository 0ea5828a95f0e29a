#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace platform {

// A field that runs code when it is read or assigned, so that the program can
// write `ADOConn->ConnectionString = s;` and the component still checks and
// records the change. Belongs to its owner: neither copied nor moved.
template <class T>
class property {
public:
    property(std::function<T()> get, std::function<void(const T&)> set)
        : get_(std::move(get)), set_(std::move(set))
    {
    }
    property(const property&) = delete;
    property& operator=(const property&) = delete;

    property& operator=(const T& value)
    {
        set_(value);
        return *this;
    }

    T get() const { return get_(); }
    operator T() const { return get_(); }

    template <class U = T>
        requires std::is_pointer_v<U>
    U operator->() const
    {
        return get_();
    }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};

} // namespace platform
