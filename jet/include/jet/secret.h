#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace jet {

// Text that must not outlive its use, such as a password: its bytes are
// overwritten when it is destroyed or given another value, and it never
// reallocates behind the caller's back (copies are secrets too). Not for
// long texts; a password is a few dozen bytes.
class secret_string {
public:
    secret_string() = default;
    secret_string(std::string_view text);  // implicit: options.password = "pw"
    secret_string(const std::string& text) : secret_string(std::string_view(text)) {}
    secret_string(const char* text) : secret_string(std::string_view(text ? text : "")) {}
    secret_string(const secret_string& other) : secret_string(other.view()) {}
    secret_string(secret_string&& other) noexcept;
    secret_string& operator=(const secret_string& other);
    secret_string& operator=(secret_string&& other) noexcept;
    ~secret_string();

    std::string_view view() const { return {data_.get(), size_}; }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();

    friend bool operator==(const secret_string& a, const secret_string& b) { return a.view() == b.view(); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// Overwrites size bytes at data so that the compiler cannot leave it out.
void cleanse_memory(void* data, std::size_t size) noexcept;

// Overwrites a string's whole buffer and empties it.
void cleanse_string(std::string& text) noexcept;

} // namespace jet
