#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace jet::detail {

// Bytes that start on a page boundary. The kernel copies into a buffer that
// is not aligned to its cache lines at half the speed or less (measured: a
// read into a buffer 16 bytes into a page took 2x the time of an aligned
// one), so the file's pages are read into these.
class page_buffer {
public:
    static constexpr std::size_t alignment = 4096;

    page_buffer() = default;
    explicit page_buffer(std::size_t size) { resize(size); }
    page_buffer(page_buffer&&) noexcept = default;
    page_buffer& operator=(page_buffer&&) noexcept = default;

    // Contents are kept up to the smaller size; new bytes are left as they
    // come, for a read to fill.
    void resize(std::size_t size)
    {
        if (size == size_)
            return;
        std::unique_ptr<std::uint8_t[], deleter> bigger(
            size ? static_cast<std::uint8_t*>(::operator new(size, std::align_val_t{alignment})) : nullptr);
        const std::size_t kept = size < size_ ? size : size_;
        if (kept)
            std::memcpy(bigger.get(), data_.get(), kept);
        data_ = std::move(bigger);
        size_ = size;
    }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return data_[i]; }
    std::uint8_t operator[](std::size_t i) const { return data_[i]; }
    operator std::span<std::uint8_t>() { return {data_.get(), size_}; }
    operator std::span<const std::uint8_t>() const { return {data_.get(), size_}; }

private:
    struct deleter {
        void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t{alignment}); }
    };
    std::unique_ptr<std::uint8_t[], deleter> data_;
    std::size_t size_ = 0;
};

} // namespace jet::detail
