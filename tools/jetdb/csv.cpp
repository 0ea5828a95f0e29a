#include "csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jetdb {

namespace {

constexpr std::array<bool, 256> make_special()
{
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(',')] = true;
    t[static_cast<unsigned char>('"')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    return t;
}
constexpr std::array<bool, 256> special = make_special();

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t access_epoch_from_unix = -25569;
// 0100-01-01 and the day after 9999-12-31, in days since 1899-12-30. A
// negative value's date is its integer part, so -657434.5 is still in range.
constexpr double first_access_day = -657434.0;
constexpr double past_last_access_day = 2958466.0;

struct civil_date {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian calendar from days since 1970-01-01, by whole 400-year
// eras so that negative days need no special case.
civil_date civil_from_days(std::int64_t z)
{
    z += 719468;  // shift the epoch to 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint32_t>(z - era * 146097);
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

char* two_digits(char* out, unsigned v)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

char* hex_byte(char* out, unsigned char b)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out[0] = digits[b >> 4];
    out[1] = digits[b & 0x0F];
    return out + 2;
}

template <typename Word>
bool plain_word(const char* p, char* out)
{
    constexpr Word ones = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word highs = static_cast<Word>(0x8080808080808080ULL);
    const auto has_zero_byte = [](Word v) { return static_cast<Word>((v - ones) & ~v & highs); };
    Word w;
    std::memcpy(&w, p, sizeof w);
    std::memcpy(out, &w, sizeof w);
    return (has_zero_byte(w ^ (ones * ',')) | has_zero_byte(w ^ (ones * '"')) | has_zero_byte(w ^ (ones * '\r'))
            | has_zero_byte(w ^ (ones * '\n')))
           == 0;
}

#if defined(__SSE2__)
bool plain_16(const char* p, char* out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    return _mm_movemask_epi8(hits) == 0;
}
#else
bool plain_16(const char* p, char* out)
{
    return plain_word<std::uint64_t>(p, out) && plain_word<std::uint64_t>(p + 8, out + 8);
}
#endif

// Copies text to out as long as it holds nothing that needs quotes; false
// (with out partly written) as soon as it does. Most fields are short and
// plain, and this is a large part of an export's time, so it looks at whole
// words, the last one overlapping the one before rather than going byte by
// byte.
bool copy_if_plain(char* out, const char* p, std::size_t n)
{
    if (n >= 16) {
        for (; n > 16; p += 16, out += 16, n -= 16) {
            if (!plain_16(p, out))
                return false;
        }
        return plain_16(p + n - 16, out + n - 16);
    }
    if (n >= 8)
        return plain_word<std::uint64_t>(p, out) && plain_word<std::uint64_t>(p + n - 8, out + n - 8);
    if (n >= 4)
        return plain_word<std::uint32_t>(p, out) && plain_word<std::uint32_t>(p + n - 4, out + n - 4);
    for (; n > 0; ++p, --n) {
        if (special[static_cast<unsigned char>(*p)])
            return false;
        *out++ = *p;
    }
    return true;
}

} // namespace

char* detail::format_wide_integer(char* out, std::int64_t v)
{
    return std::to_chars(out, out + 20, v).ptr;
}

char* format_currency(char* out, std::int64_t units)
{
    // Through the unsigned magnitude, so that the most negative value works.
    std::uint64_t magnitude = static_cast<std::uint64_t>(units);
    if (units < 0) {
        *out++ = '-';
        magnitude = ~magnitude + 1;
    }
    out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
    auto fraction = static_cast<unsigned>(magnitude % 10000);
    *out++ = '.';
    out = two_digits(out, fraction / 100);
    return two_digits(out, fraction % 100);
}

char* format_double(char* out, double v)
{
    return std::to_chars(out, out + max_number_chars, v).ptr;
}

char* format_single(char* out, float v)
{
    return std::to_chars(out, out + max_number_chars, v).ptr;
}

char* format_date_time(char* out, double days)
{
    if (!(days > first_access_day - 1.0 && days < past_last_access_day))
        return format_double(out, days);
    const double whole = std::trunc(days);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    auto day = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {  // rounded up to midnight: the next calendar day
        seconds -= 86400;
        ++day;
    }
    if (day >= static_cast<std::int64_t>(past_last_access_day))
        return format_double(out, days);
    const civil_date date = civil_from_days(day + access_epoch_from_unix);
    const auto year = static_cast<unsigned>(date.year);
    out = two_digits(out, year / 100);
    out = two_digits(out, year % 100);
    *out++ = '-';
    out = two_digits(out, date.month);
    *out++ = '-';
    out = two_digits(out, date.day);
    *out++ = ' ';
    const auto s = static_cast<unsigned>(seconds);
    out = two_digits(out, s / 3600);
    *out++ = ':';
    out = two_digits(out, s / 60 % 60);
    *out++ = ':';
    return two_digits(out, s % 60);
}

char* format_guid(char* out, const unsigned char* b)
{
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    *out++ = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = '-';
        out = hex_byte(out, b[order[i]]);
    }
    *out++ = '}';
    return out;
}

char* format_hex(char* out, std::string_view bytes)
{
    for (char c : bytes)
        out = hex_byte(out, static_cast<unsigned char>(c));
    return out;
}

csv_writer::csv_writer(byte_sink& sink, std::size_t block_size)
    : sink_(sink), block_size_(block_size), buffer_(new char[block_size + 4096]),
      capacity_(block_size + 4096)
{
}

void csv_writer::grow(std::size_t n)
{
    if (n > std::numeric_limits<std::size_t>::max() / 2 - size_)
        throw std::bad_alloc();
    const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

void csv_writer::text(std::string_view utf8)
{
    separate();
    const std::size_t n = utf8.size();
    char* const start = reserve(2 * n + 2);
    if (n > 0 && copy_if_plain(start, utf8.data(), n)) {
        size_ += n;
        return;
    }
    char* out = start;
    *out++ = '"';
    const char* p = utf8.data();
    const char* const end = p + n;
    while (p < end) {
        const auto* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        const char* const stop = q ? q + 1 : end;
        std::memcpy(out, p, static_cast<std::size_t>(stop - p));
        out += stop - p;
        if (q)
            *out++ = '"';
        p = stop;
    }
    *out++ = '"';
    size_ += static_cast<std::size_t>(out - start);
}

void csv_writer::other_value(const jet::value_view& v)
{
    using jet::column_type;
    if (v.null) {
        separate();
        return;
    }
    switch (v.type) {
    case column_type::text:
    case column_type::memo:
    case column_type::decimal:
        text(v.bytes);
        return;
    case column_type::binary:
    case column_type::ole: {
        if (v.bytes.empty()) {
            text({});
            return;
        }
        separate();
        char* const start = reserve(2 * v.bytes.size());
        size_ += static_cast<std::size_t>(format_hex(start, v.bytes) - start);
        return;
    }
    case column_type::replication_id:
        separate();
        if (v.bytes.size() == 16) {
            char* const start = reserve(guid_chars);
            const auto* b = reinterpret_cast<const unsigned char*>(v.bytes.data());
            size_ += static_cast<std::size_t>(format_guid(start, b) - start);
        } else {
            char* const start = reserve(2 * v.bytes.size());
            size_ += static_cast<std::size_t>(format_hex(start, v.bytes) - start);
        }
        return;
    default:
        break;
    }
    separate();
    char* const start = reserve(max_number_chars);
    char* end = start;
    switch (v.type) {
    case column_type::currency:
        end = format_currency(start, v.integer);
        break;
    case column_type::single_float:
        end = format_single(start, static_cast<float>(v.real));
        break;
    case column_type::double_float:
        end = format_double(start, v.real);
        break;
    case column_type::date_time:
        end = format_date_time(start, v.real);
        break;
    default:  // boolean (0 or 1) and the integers
        end = format_integer(start, v.integer);
        break;
    }
    size_ += static_cast<std::size_t>(end - start);
}

void csv_writer::end_row()
{
    *reserve(1) = '\n';
    ++size_;
    committed_ = size_;
    row_started_ = false;
    if (committed_ >= block_size_)
        flush();
}

void csv_writer::flush()
{
    if (committed_ == 0)
        return;
    sink_.write(buffer_.get(), committed_);
    std::memmove(buffer_.get(), buffer_.get() + committed_, size_ - committed_);
    size_ -= committed_;
    committed_ = 0;
    if (capacity_ > 2 * (block_size_ + 4096) && size_ <= block_size_) {
        // A huge row has gone out; give its memory back.
        std::unique_ptr<char[]> smaller(new char[block_size_ + 4096]);
        std::memcpy(smaller.get(), buffer_.get(), size_);
        buffer_ = std::move(smaller);
        capacity_ = block_size_ + 4096;
    }
}

void csv_writer::drop_unfinished_row()
{
    size_ = committed_;
    row_started_ = false;
}

void csv_writer::discard()
{
    size_ = 0;
    committed_ = 0;
    row_started_ = false;
}

} // namespace jetdb
