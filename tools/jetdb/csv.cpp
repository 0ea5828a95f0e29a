#include "csv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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


// The field for utf8 at out, quoted when it must be; needs 2 * size + 2
// bytes. Returns its end.
char* put_text(char* out, const char* p, std::size_t n)
{
    if (n > 0 && copy_if_plain(out, p, n))
        return out + n;
    *out++ = '"';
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
    return out;
}

} // namespace

csv_writer::csv_writer(byte_sink& sink, std::size_t block_size) : row_buffer(sink, block_size) {}

void csv_writer::text(std::string_view utf8)
{
    separate();
    char* const start = reserve(2 * utf8.size() + 2);
    size_ += static_cast<std::size_t>(put_text(start, utf8.data(), utf8.size()) - start);
}

void csv_writer::other_value(const jet::value_view& v)
{
    if (!v.null) {
        const jet::text_form form = jet::kind_of(v.type).text;
        if (form == jet::text_form::verbatim) {
            text(v.bytes);
            return;
        }
        // Quoted, so that an empty value stays apart from NULL.
        if (form == jet::text_form::hex && v.bytes.empty()) {
            text({});
            return;
        }
    }
    separate();
    char* const start = reserve(jet::text_size_limit(v));
    size_ += static_cast<std::size_t>(jet::format_value(start, v) - start);
}

void csv_writer::complex(const jet::complex_values& values, std::int32_t key)
{
    scratch_.clear();
    append_complex_json(scratch_, values, key);
    text(scratch_);
}

void csv_writer::rows(const jet::row_batch& batch)
{
    // Integers and texts, nearly every cell, come straight from the batch's
    // arrays; the column's path is looked up once, not once a cell.
    enum class way : std::uint8_t { integer, text, complex, other };
    struct column_way {
        way how;
        const jet::column_values* values;
    };
    std::vector<column_way> ways;
    ways.reserve(batch.column_count());
    for (std::size_t c = 0; c < batch.column_count(); ++c) {
        way how = way::other;
        if (complex_ && c < complex_->size() && (*complex_)[c]) {
            how = way::complex;
        } else {
            switch (path_of(batch.columns()[c].type, true)) {
            case cell_path::integer: how = way::integer; break;
            case cell_path::text: how = way::text; break;
            case cell_path::other: break;
            }
        }
        ways.push_back({how, &batch.values(c)});
    }
    const std::size_t count = batch.row_count();
    if (std::all_of(ways.begin(), ways.end(), [](const column_way& w) { return w.how <= way::text; })) {
        // Integers and texts only, the common table: each row is written
        // straight into room reserved for it once, its longest text form.
        std::size_t fixed = 1;  // the line end
        for (const column_way& w : ways)
            fixed += w.how == way::integer ? integer_room : 3;  // quotes and separator
        for (std::size_t r = 0; r < count; ++r) {
            std::size_t room = fixed;
            for (const column_way& w : ways)
                if (w.how == way::text)
                    room += 2 * (w.values->ends[r] - (r == 0 ? 0 : w.values->ends[r - 1]));
            char* const start = reserve(room);
            char* out = start;
            for (std::size_t c = 0; c < ways.size(); ++c) {
                const jet::column_values& v = *ways[c].values;
                if (c > 0)
                    *out++ = ',';
                if (!v.is_present(r))
                    continue;
                if (ways[c].how == way::integer) {
                    out = jet::format_integer(out, v.narrow[r]);
                } else {
                    const std::uint32_t from = r == 0 ? 0 : v.ends[r - 1];
                    out = put_text(out, v.arena.data() + from, v.ends[r] - from);
                }
            }
            *out++ = '\n';
            size_ += static_cast<std::size_t>(out - start);
            commit_row();
        }
        return;
    }
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t c = 0; c < ways.size(); ++c) {
            const jet::column_values& v = *ways[c].values;
            if (!v.is_present(r)) {
                separate();
                continue;
            }
            switch (ways[c].how) {
            case way::integer: integer(v.narrow[r]); break;
            case way::text: text(v.arena.view(r == 0 ? 0 : v.ends[r - 1], v.ends[r])); break;
            case way::complex: complex(*(*complex_)[c], v.narrow[r]); break;
            case way::other: other_value(batch.value(r, c)); break;
            }
        }
        end_row();
    }
}

void csv_writer::end_row()
{
    put('\n');
    commit_row();
}

} // namespace jetdb
