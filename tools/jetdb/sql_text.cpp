/*
 * Turns raw text into SQL names, literals and comment text, each function building a new string
 * byte by byte, except dollar_quote, which copies the text unchanged between two tags.
 */
#include "sql_text.h"

namespace jetdb {

std::string quote_name(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        if (c != '\0')
            out += c;
    }
    return out + '"';
}

// The dialect is not read: O'Neil becomes 'O''Neil' for all three.
std::string quote_literal(std::string_view text, sql_dialect)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        if (c != '\0')
            out += c;
    }
    return out + '\'';
}

std::string mysql_hex_literal(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "_utf8mb4 X'";
    out.reserve(out.size() + 2 * text.size() + 1);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + '\'';
}

std::string comment_text(std::string_view text)
{
    std::string out;
    // Without the cast a UTF-8 byte above 0x7F would be negative where char is signed, and would
    // become a space.
    for (char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    return out;
}

std::string dollar_quote(std::string_view text, std::string_view base)
{
    // "$base" absent is enough: every longer tag begins with it.
    std::string tag(base);
    // With base q and a text that holds $q and $q1, the tag becomes q2.
    for (unsigned n = 1; text.find("$" + tag) != std::string_view::npos; ++n)
        tag = std::string(base) + std::to_string(n);
    std::string quote = "$" + tag + "$";
    return quote + std::string(text) + quote;
}

} // namespace jetdb
