/*
 * Keeps a secret in a heap buffer of its own and wipes it before the buffer is freed. The
 * destructor and both assignments drop the old value through clear().
 */
#include "jet/secret.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace jet {

void cleanse_memory(void* data, std::size_t size) noexcept
{
    // A plain memset just before a free may be optimised away; OPENSSL_cleanse is not.
    if (data && size)
        OPENSSL_cleanse(data, size);
}

void cleanse_string(std::string& text) noexcept
{
    // The whole capacity: a shorter value may have been written over a
    // longer one.
    cleanse_memory(text.data(), text.capacity());
    text.clear();
}

secret_string::secret_string(std::string_view text)
{
    if (text.empty())
        return;
    // make_unique zero-fills, so the extra byte is a terminating NUL that size_ leaves out.
    data_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(data_.get(), text.data(), text.size());
    size_ = text.size();
}

secret_string::secret_string(secret_string&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0))
{
}

secret_string& secret_string::operator=(const secret_string& other)
{
    if (this != &other) {
        // Copied first, so a failed allocation leaves the old value in place.
        secret_string copy(other);
        *this = std::move(copy);
    }
    return *this;
}

secret_string& secret_string::operator=(secret_string&& other) noexcept
{
    if (this != &other) {
        clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

secret_string::~secret_string()
{
    clear();
}

void secret_string::clear()
{
    cleanse_memory(data_.get(), size_);
    data_.reset();
    size_ = 0;
}

} // namespace jet
