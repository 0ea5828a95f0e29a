/*
 * Writes little-endian numbers and raw bytes into a buffer that grows as needed. The appending
 * methods all go through extend(), and the set_ methods overwrite bytes already written, for
 * fields whose value is known only later.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace jet::detail {

inline void put_u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put_u64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Growing byte buffer with little-endian appends; used for rows, table
// definitions and long values. It keeps its storage across clear() so that
// encoding a row allocates nothing once warm.
class byte_buffer {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    std::uint8_t* data() { return buf_.data(); }
    const std::uint8_t* data() const { return buf_.data(); }
    std::span<const std::uint8_t> view() const { return {buf_.data(), size_}; }
    // An index at or past size_ is turned into buf_.size(), which makes at() throw even where the
    // storage reaches further.
    std::uint8_t& operator[](std::size_t i) { return buf_.at(i < size_ ? i : buf_.size()); }

    // Room for n more bytes, not cleared: the caller fills it.
    std::uint8_t* extend(std::size_t n)
    {
        // Grows to more than double, so that repeated small appends rarely reallocate: the first
        // byte makes 64, the 65th makes 192. Growth moves the storage, so pointers from data(),
        // view() or an earlier extend() do not survive it.
        if (size_ + n > buf_.size())
            buf_.resize(std::max(size_ + n, 2 * buf_.size() + 64));
        std::uint8_t* p = buf_.data() + size_;
        size_ += n;
        return p;
    }
    // Only ever cuts; a larger n changes nothing.
    void shrink(std::size_t n) { size_ = std::min(size_, n); }
    void u8(std::uint8_t v) { *extend(1) = v; }
    void u16(std::uint16_t v) { put_u16(extend(2), v); }
    void u32(std::uint32_t v) { put_u32(extend(4), v); }
    void zeros(std::size_t n)
    {
        if (n > 0)
            std::memset(extend(n), 0, n);
    }
    void append(std::span<const std::uint8_t> b)
    {
        if (!b.empty())
            std::memcpy(extend(b.size()), b.data(), b.size());
    }
    void append(std::string_view b) { append({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}); }
    void set_u16(std::size_t at, std::uint16_t v) { put_u16(checked(at, 2), v); }
    void set_u32(std::size_t at, std::uint32_t v) { put_u32(checked(at, 4), v); }
    // Trims the spare room first, as the vector's size is all the receiver sees. The storage
    // leaves with it, so the next append allocates anew.
    std::vector<std::uint8_t> take()
    {
        buf_.resize(size_);
        size_ = 0;
        return std::move(buf_);
    }

private:
    std::uint8_t* checked(std::size_t at, std::size_t n)
    {
        // Measured against the bytes written, not the room in buf_.
        if (at + n > size_)
            throw std::out_of_range("byte_buffer: write past the end");
        return buf_.data() + at;
    }

    // buf_.size() is the room available and size_ the part in use, which never exceeds it.
    std::vector<std::uint8_t> buf_;
    std::size_t size_ = 0;
};

} // namespace jet::detail
