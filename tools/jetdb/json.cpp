/*
 * Turns cell values into JSON text and assembles rows of JSON Lines from it. The functions that
 * take an out pointer do no bounds checks: the caller provides room for the worst case, and the
 * returned end tells how much was used. jsonl_writer therefore reserves a limit, writes there and
 * adds the real length to size_. Cells come in column order, each preceded by its prepared key,
 * and end_row() closes the object and restarts the column count.
 */
#include "json.h"

#include "cell_path.h"

#include "jet/value_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jetdb {

namespace {

// A bit for each of 16 bytes that is not printable ASCII or is '"' or '\\':
// those are copied as they are. Signed, bytes from 0x80 compare below ' '.
#if defined(__SSE2__)
unsigned special_16(const unsigned char* p)
{
    // Sixteen bytes must be readable at p, which need not be aligned. 0x7F is 127 as a signed
    // byte, so it counts as plain; JSON allows it unescaped.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    // Bit i stands for byte i, so the lowest set bit marks the first special byte.
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#else
unsigned special_16(const unsigned char* p)
{
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (p[i] < 0x20 || p[i] >= 0x80 || p[i] == '"' || p[i] == '\\')
            mask |= 1u << i;
    return mask;
}
#endif

// The length of the valid UTF-8 sequence of two or more bytes at p, or 0.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n)
{
    // n must be at least 1, as p[0] is read unchecked. cont tests i < n before it reads, so a
    // sequence cut off by the end of the text gives 0. The narrower ranges for the second byte
    // reject overlong forms and code points above U+10FFFF.
    const unsigned char c = p[0];
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)  // not the surrogates
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// The code point of the k-byte sequence at p if it is escaped although it is
// not ASCII: the C1 controls and U+2028/U+2029, where readers of lines may
// break one (Python's splitlines() breaks at U+0085). Else 0.
unsigned escaped_code_point(const unsigned char* p, std::size_t k)
{
    // After a lead byte of 0xC2 the code point equals the second byte: C2 85 is U+0085.
    if (k == 2 && p[0] == 0xC2 && p[1] < 0xA0)
        return p[1];
    if (k == 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
        return 0x2000u | (p[2] & 0x3Fu);
    return 0;
}

char* json_literal(char* out, std::string_view s)
{
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// Text from jet's formatting, which is ASCII without quotes, as a string.
template <typename Format>
char* quoted(char* out, Format format)
{
    *out++ = '"';
    out = format(out);
    *out++ = '"';
    return out;
}

char* json_real(char* out, double v, bool single)
{
    if (std::isnan(v))
        return json_literal(out, "\"NaN\"");
    if (std::isinf(v))
        return json_literal(out, v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    // to_chars writes "1e+20" and "-0", both JSON numbers.
    return single ? jet::format_single(out, static_cast<float>(v)) : jet::format_double(out, v);
}

} // namespace

char* json_string(char* out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size();
    *out++ = '"';
    while (n > 0) {
        // Sixteen bytes at a time (the last few through a padded copy) are
        // copied whatever they are, and kept up to the first special one:
        // json_string_room leaves room for sixteen at any point.
        unsigned special;
        std::size_t block;
        if (n >= 16) {
            special = special_16(p);
            block = 16;
            std::memcpy(out, p, 16);
        } else {
            unsigned char tail[16];
            std::memset(tail, 'x', sizeof tail);
            std::memcpy(tail, p, n);
            // n is 1 to 15 here, so the mask keeps just the bits of real text: n = 3 gives 0b111.
            special = special_16(tail) & ((1u << n) - 1);
            block = n;
            // Writes sixteen bytes even for a shorter tail; out moves on only by plain, so the
            // excess is overwritten by what follows or lies past the returned end.
            std::memcpy(out, tail, 16);
        }
        // With no bit set countr_zero would give 32, hence the separate case. For ab"c the mask is
        // 0b100, so two bytes are kept and the quote is handled below.
        const std::size_t plain = special == 0 ? block : static_cast<std::size_t>(std::countr_zero(special));
        out += plain;
        p += plain;
        n -= plain;
        if (special == 0)
            continue;
        const unsigned char c = *p;
        if (c >= 0x80) {
            // A run of multi-byte characters (CJK text) without going back
            // to the sixteen-byte test for each.
            do {
                // An invalid byte is replaced alone and the scan resumes at the next one, so E4 B8
                // at the end of the text, a character missing its last byte, becomes two U+FFFD.
                const std::size_t k = utf8_sequence(p, n);
                if (k == 0) {
                    out = json_literal(out, "\xEF\xBF\xBD");
                    ++p;
                    --n;
                } else if (const unsigned u = escaped_code_point(p, k)) {
                    out = json_literal(out, "\\u");
                    for (int shift = 12; shift >= 0; shift -= 4)
                        *out++ = hex[(u >> shift) & 0x0F];
                    p += k;
                    n -= k;
                } else {
                    std::memcpy(out, p, k);
                    out += k;
                    p += k;
                    n -= k;
                }
            } while (n > 0 && *p >= 0x80);
            continue;
        }
        switch (c) {
        case '"': out = json_literal(out, "\\\""); break;
        case '\\': out = json_literal(out, "\\\\"); break;
        case '\b': out = json_literal(out, "\\b"); break;
        case '\f': out = json_literal(out, "\\f"); break;
        case '\n': out = json_literal(out, "\\n"); break;
        case '\r': out = json_literal(out, "\\r"); break;
        case '\t': out = json_literal(out, "\\t"); break;
        default:  // the other control characters
            out = json_literal(out, "\\u00");
            *out++ = hex[c >> 4];
            *out++ = hex[c & 0x0F];
        }
        ++p;
        --n;
    }
    *out++ = '"';
    return out;
}

char* base64(char* out, std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    // Three bytes make 24 bits, cut into four digits of 6 bits: Man is 0x4D616E and becomes TWFu.
    for (; n >= 3; p += 3, n -= 3) {
        const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        out[0] = digits[v >> 18];
        out[1] = digits[(v >> 12) & 63];
        out[2] = digits[(v >> 6) & 63];
        out[3] = digits[v & 63];
        out += 4;
    }
    if (n > 0) {
        // One or two bytes are left; p[1] is read only when it exists, and missing bits count as
        // zero: M becomes TQ== and Ma becomes TWE=.
        const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (n == 2 ? std::uint32_t{p[1]} << 8 : 0);
        out[0] = digits[v >> 18];
        out[1] = digits[(v >> 12) & 63];
        out[2] = n == 2 ? digits[(v >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out;
}

std::size_t json_size_limit(const jet::value_view& v)
{
    if (v.null)
        return 4;
    switch (jet::kind_of(v.type).text) {
    case jet::text_form::verbatim: return json_string_room(v.bytes.size());
    case jet::text_form::hex: return base64_size(v.bytes.size()) + 2;
    case jet::text_form::number:
    case jet::text_form::guid: break;
    }
    // The larger of the two bounds covers a number as well as a formatted text; the 2 is for the
    // quotes, which bare numbers leave unused.
    return std::max(jet::text_size_limit(v), jet::max_number_chars) + 2;
}

char* json_value(char* out, const jet::value_view& v)
{
    using jet::column_type;
    // Tested before the type, so a null Boolean gives null and not false.
    if (v.null)
        return json_literal(out, "null");
    switch (v.type) {
    case column_type::boolean: return json_literal(out, v.integer ? "true" : "false");
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    // For a complex column this is the key of the cell's items; jsonl_writer::value() writes the
    // items themselves when it has their source.
    case column_type::complex: return jet::format_integer(out, v.integer);
    case column_type::single_float: return json_real(out, v.real, true);
    case column_type::double_float: return json_real(out, v.real, false);
    case column_type::text:
    case column_type::memo:
    case column_type::decimal: return json_string(out, v.bytes);
    case column_type::binary:
    case column_type::ole:
    case column_type::unknown:
        *out++ = '"';
        out = base64(out, v.bytes);
        *out++ = '"';
        return out;
    case column_type::currency:
    case column_type::big_int:
    case column_type::date_time:
    case column_type::date_time_ext:
    case column_type::replication_id: break;
    }
    // As their CSV text, which is ASCII that needs no escapes.
    return quoted(out, [&](char* o) { return jet::format_value(o, v); });
}

void append_complex_json(std::string& out, const jet::complex_values& values, std::int32_t key)
{
    const std::vector<jet::column>& fields = values.fields();
    const bool objects = values.kind() != jet::complex_kind::multi_value;
    const auto append = [&out](const jet::value_view& v) {
        const std::size_t old = out.size();
        // Grown to the limit first, then cut to what was written. The old size is kept as an
        // offset, because resize may move the string's buffer.
        out.resize(old + json_size_limit(v));
        out.resize(static_cast<std::size_t>(json_value(out.data() + old, v) - out.data()));
    };
    out += '[';
    bool first_item = true;
    for (const std::uint32_t item : values.items(key)) {
        if (!first_item)
            out += ',';
        first_item = false;
        if (!objects) {
            append(values.field(item, 0));
            continue;
        }
        out += '{';
        bool first_field = true;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const jet::value_view v = values.field(item, f);
            // An attachment's name, type and data always; what only some
            // files have, where they have it.
            if (v.null && values.kind() == jet::complex_kind::attachment
                && f >= static_cast<std::size_t>(jet::attachment_field::url))
                continue;
            if (!first_field)
                out += ',';
            first_field = false;
            out += '"';
            out += fields[f].name;
            out += "\":";
            append(v);
        }
        out += '}';
    }
    out += ']';
}

jsonl_writer::jsonl_writer(byte_sink& sink, const std::vector<jet::column>& columns, const complex_sources* complex,
                           std::size_t block_size)
    : row_buffer(sink, block_size), complex_(complex)
{
    keys_.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // The brace or comma is part of the key, so columns Id and Name give {"Id": and ,"Name":
        // and a row needs no separate separators. The 2 extra bytes are for that character and the
        // colon.
        std::string k(json_string_room(columns[c].name.size()) + 2, '\0');
        char* p = k.data();
        *p++ = c == 0 ? '{' : ',';
        p = json_string(p, columns[c].name);
        *p++ = ':';
        k.resize(static_cast<std::size_t>(p - k.data()));
        keys_.push_back(std::move(k));
    }
}

void jsonl_writer::key()
{
    if (column_ >= keys_.size())
        throw std::logic_error("jsonl_writer: more cells than columns in a row");
    // Moves on to the next column, so each cell must call this exactly once, before its value.
    const std::string& k = keys_[column_++];
    std::memcpy(reserve(k.size()), k.data(), k.size());
    size_ += k.size();
    row_started_ = true;
}

void jsonl_writer::text(std::string_view utf8)
{
    char* const start = reserve(json_string_room(utf8.size()));
    size_ += static_cast<std::size_t>(json_string(start, utf8) - start);
}

void jsonl_writer::value(const jet::value_view& v)
{
    // Taken before key(), which advances column_.
    const std::size_t c = column_;
    key();
    const jet::complex_values* source = complex_ && c < complex_->size() ? (*complex_)[c] : nullptr;
    // A null complex cell skips this and is written as null below. The length of an item list is
    // not known beforehand, so it is built in scratch_ and then copied.
    if (source && !v.null) {
        scratch_.clear();
        append_complex_json(scratch_, *source, static_cast<std::int32_t>(v.integer));
        std::memcpy(reserve(scratch_.size()), scratch_.data(), scratch_.size());
        size_ += scratch_.size();
        return;
    }
    char* const start = reserve(json_size_limit(v));
    size_ += static_cast<std::size_t>(json_value(start, v) - start);
}

void jsonl_writer::end_row()
{
    // The opening brace normally comes with the first key; with no cell written it is still
    // missing, and the line becomes {}.
    if (column_ == 0)
        put('{');  // a table without columns
    put('}');
    put('\n');
    column_ = 0;
    commit_row();
}

void jsonl_writer::rows(const jet::row_batch& batch)
{
    // As in CSV: integers and texts straight from the batch's arrays.
    enum class way : std::uint8_t { integer, text, other };
    struct column_way {
        way how;
        const jet::column_values* values;
    };
    std::vector<column_way> ways;
    ways.reserve(batch.column_count());
    for (std::size_t c = 0; c < batch.column_count(); ++c) {
        way how = way::other;
        // A complex column with a source stays with value(), which expands its items; the
        // shortcuts below write a single number or text.
        if (!complex_ || c >= complex_->size() || !(*complex_)[c]) {
            switch (path_of(batch.columns()[c].type, false)) {
            case cell_path::integer: how = way::integer; break;
            case cell_path::text: how = way::text; break;
            case cell_path::other: break;
            }
        }
        ways.push_back({how, &batch.values(c)});
    }
    const std::size_t count = batch.row_count();
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t c = 0; c < ways.size(); ++c) {
            const jet::column_values& v = *ways[c].values;
            // value() writes the key itself, so this branch must leave before key() below. Cells
            // that are not present go this way whatever their column's shortcut.
            if (ways[c].how == way::other || !v.is_present(r)) {
                value(batch.value(r, c));
                continue;
            }
            key();
            if (ways[c].how == way::integer) {
                char* const start = reserve(jet::max_number_chars);
                size_ += static_cast<std::size_t>(jet::format_integer(start, v.narrow[r]) - start);
            } else {
                // ends[r] is where row r's text stops in the arena and the next one starts: with
                // ends 3, 3, 7, row 1 is empty and row 2 is bytes 3 to 6.
                text(v.arena.view(r == 0 ? 0 : v.ends[r - 1], v.ends[r]));
            }
        }
        end_row();
    }
}

} // namespace jetdb
