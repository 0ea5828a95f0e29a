#include "values/compound.h"

#include <cstdint>
#include <vector>

// [MS-CFB]: a 512-byte header, then sectors of 2^shift bytes, sector n at
// (n + 1) << shift. The FAT chains sectors (its own sectors listed in the
// header's 109 DIFAT entries, then in DIFAT sectors); the directory is a
// chain of 128-byte entries (name in UTF-16, type, left, right and child in
// a tree per storage, first sector, size). Streams under the cutoff live in
// the mini stream (the root entry's chain) in 64-byte sectors chained by the
// mini FAT.

namespace jet::detail {
namespace {

constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t no_entry = 0xFFFFFFFF;
constexpr std::size_t header_size = 512;
constexpr std::size_t entry_size = 128;
constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint32_t u32(std::string_view b, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::uint32_t u16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

class compound_file {
public:
    explicit compound_file(std::string_view f) : f_(f) {}

    bool open()
    {
        if (f_.size() < header_size || f_.compare(0, sizeof signature, reinterpret_cast<const char*>(signature), sizeof signature) != 0)
            return false;
        shift_ = u16(f_, 0x1E);
        if ((shift_ != 9 && shift_ != 12) || u16(f_, 0x20) != 6)
            return false;
        sector_ = std::size_t{1} << shift_;
        if (f_.size() < sector_)
            return false;
        sectors_ = (f_.size() - sector_) / sector_;

        // The FAT's own sectors: 109 in the header, the rest in DIFAT sectors.
        const std::uint32_t fat_count = u32(f_, 0x2C);
        if (fat_count > sectors_)
            return false;
        std::vector<std::uint32_t> fat_sectors;
        for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(u32(f_, 0x4C + 4 * i));
        std::uint32_t difat = u32(f_, 0x44);
        for (std::size_t hops = 0; fat_sectors.size() < fat_count; ++hops) {
            if (difat >= sectors_ || hops > sectors_)
                return false;
            const std::string_view s = sector(difat);
            const std::size_t per = sector_ / 4 - 1;
            for (std::size_t i = 0; i < per && fat_sectors.size() < fat_count; ++i)
                fat_sectors.push_back(u32(s, 4 * i));
            difat = u32(s, 4 * per);
        }
        for (const std::uint32_t s : fat_sectors) {
            if (s >= sectors_)
                return false;
            const std::string_view b = sector(s);
            for (std::size_t i = 0; i < sector_ / 4; ++i)
                fat_.push_back(u32(b, 4 * i));
        }
        directory_ = chain(fat_, u32(f_, 0x30), std::nullopt);
        return directory_.has_value() && directory_->size() >= entry_size;
    }

    std::optional<std::string> stream(std::u16string_view name) const
    {
        const std::string& dir = *directory_;
        const std::size_t entries = dir.size() / entry_size;
        const auto entry = [&](std::uint32_t i) { return std::string_view(dir).substr(i * entry_size, entry_size); };
        if (static_cast<unsigned char>(entry(0)[0x42]) != 5)
            return std::nullopt;
        // The root's children: a tree through left and right.
        std::vector<std::uint32_t> todo{u32(entry(0), 0x4C)};
        std::vector<bool> seen(entries);
        while (!todo.empty()) {
            const std::uint32_t i = todo.back();
            todo.pop_back();
            if (i == no_entry)
                continue;
            if (i >= entries || seen[i])
                return std::nullopt;
            seen[i] = true;
            const std::string_view e = entry(i);
            todo.push_back(u32(e, 0x44));
            todo.push_back(u32(e, 0x48));
            if (static_cast<unsigned char>(e[0x42]) == 2 && named(e, name))
                return read(entry(0), e);
        }
        return std::nullopt;
    }

private:
    std::string_view sector(std::uint32_t n) const { return f_.substr((std::size_t{n} + 1) * sector_, sector_); }

    static bool named(std::string_view e, std::u16string_view name)
    {
        const std::uint32_t bytes = u16(e, 0x40);
        if (bytes != (name.size() + 1) * 2)
            return false;
        const auto lower = [](std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        for (std::size_t i = 0; i < name.size(); ++i)
            if (lower(u16(e, 2 * i)) != lower(name[i]))
                return false;
        return true;
    }

    // The bytes of a chain of sectors (size bytes of it, or all when
    // nullopt), through table; nullopt if it leaves the file, loops or is
    // too short.
    std::optional<std::string> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                     std::optional<std::uint64_t> size, const std::string* mini = nullptr) const
    {
        // A sector met twice: the chain loops.
        std::vector<bool> seen(table.size());
        std::string out;
        std::uint32_t at = start;
        while (at != end_of_chain) {
            if (at >= table.size() || seen[at])
                return std::nullopt;
            seen[at] = true;
            if (size && out.size() >= *size)
                break;
            if (mini) {
                if ((std::size_t{at} + 1) * 64 > mini->size())
                    return std::nullopt;
                out.append(*mini, std::size_t{at} * 64, 64);
            } else {
                if (at >= sectors_)
                    return std::nullopt;
                out.append(sector(at));
            }
            at = table[at];
        }
        if (size) {
            if (out.size() < *size)
                return std::nullopt;
            out.resize(static_cast<std::size_t>(*size));
        }
        return out;
    }

    std::optional<std::string> read(std::string_view root, std::string_view e) const
    {
        // Version 3 files (512-byte sectors) may leave the size's high half unset.
        const std::uint64_t size = shift_ == 9 ? u32(e, 0x78) : u32(e, 0x78) | std::uint64_t{u32(e, 0x7C)} << 32;
        if (size > f_.size())
            return std::nullopt;
        if (size >= u32(f_, 0x38))
            return chain(fat_, u32(e, 0x74), size);
        const auto mini_fat_bytes = chain(fat_, u32(f_, 0x3C), std::nullopt);
        const auto mini_stream = chain(fat_, u32(root, 0x74), std::uint64_t{u32(root, 0x78)});
        if (!mini_fat_bytes || !mini_stream)
            return std::nullopt;
        std::vector<std::uint32_t> mini_fat;
        for (std::size_t i = 0; i + 4 <= mini_fat_bytes->size(); i += 4)
            mini_fat.push_back(u32(*mini_fat_bytes, i));
        return chain(mini_fat, u32(e, 0x74), size, &*mini_stream);
    }

    std::string_view f_;
    unsigned shift_ = 9;
    std::size_t sector_ = 512;
    std::size_t sectors_ = 0;
    std::vector<std::uint32_t> fat_;
    std::optional<std::string> directory_;
};

} // namespace

std::optional<std::string> compound_stream(std::string_view file, std::u16string_view name)
{
    compound_file f(file);
    if (!f.open())
        return std::nullopt;
    return f.stream(name);
}

} // namespace jet::detail
