// Bad input and damaged databases: each gives a jet::error that names the
// file and says what is wrong, never a crash or an endless walk.
#include "file/format.h"
#include "file/crypto.h"
#include "reader_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

using jet::cell;
using jet::column_type;
namespace fs = std::filesystem;
namespace fmt = jet::detail;
using test_support::get16;
using test_support::get32;
using test_support::put16;
using test_support::put32;

namespace {

using bytes = std::vector<std::uint8_t>;

// A Jet 4 file turned into an ACE 14 file whose database key says that it is
// encrypted; the encryption information is the caller's.
void make_encrypted_ace(bytes& b)
{
    std::memcpy(&b[fmt::engine_name_offset], fmt::engine_name_ace.data(), fmt::engine_name_ace.size());
    b[fmt::version_offset] = 0x03;
    // A view into b, so the RC4 calls below change the file's bytes in place.
    const auto header = std::span(b).subspan(fmt::header_offset, fmt::jet4_header_length);
    // RC4 undoes itself when applied twice with one key. The first call decodes the header, the
    // database key is then written in plain form, and the second call encodes the header again.
    // Without the first call the reader would decode some other key.
    fmt::crypto::rc4_apply(fmt::header_rc4_key, header);
    put32(b, fmt::database_key_offset, 0x12345678);
    fmt::crypto::rc4_apply(fmt::header_rc4_key, header);
}

// Page n starts at file offset n * ps, the sum used throughout these tests.
constexpr std::size_t ps = fmt::jet4_page_size;
// The row offset table follows the two-byte row count. Entry r lies at row_table + 2 * r from the
// start of its page, so row_table + 2 in the cases below is row 1.
constexpr std::size_t row_table = fmt::jet4_data_row_count_offset + 2;

// A Jet 4 database with the structures the cases below damage, and where
// they are.
struct base_db {
    // The undamaged bytes. Cases change a copy, while the offsets in the other members refer to
    // this one.
    bytes file;
    // Page numbers, where zero means not found; initTestCase() stops the run if one is missing.
    std::uint32_t msg_tdef = 0;   // table T_MSG
    std::uint32_t wide_tdef = 0;  // a table whose definition spans pages
    // In rising page order, as base() collects them, so that front(), back() and the middle stand
    // for places early, late and half way in the file.
    std::vector<std::uint32_t> msg_pages;
    std::vector<std::uint32_t> wide_pages;
    std::vector<std::uint32_t> catalog_pages;  // MSysObjects' data pages
    // A piece begins with a four-byte pointer to the next one, and the last piece has zero there.
    // These offsets are where the chain cases write.
    std::size_t lval_head = 0;    // file offset of the link of a chain's first piece
    std::size_t lval_second = 0;  // and of its second piece
    // The pointer to the head itself, needed to lead a chain back to its start.
    std::uint32_t lval_head_pointer = 0;
    std::size_t inline_memo = 0;  // file offset of an inline memo's header

    std::size_t row_offset(std::uint32_t page, std::uint16_t r) const
    {
        // The result counts from the start of the page, not of the file. The mask takes off the
        // flag bits that share the entry, such as the one make_overflow() sets. It reads the
        // undamaged file, so it fits a changed copy as long as the rows have not been moved.
        return get16(file, page * ps + row_table + 2 * r) & fmt::row_offset_mask;
    }
};

const base_db& base()
{
    // Built on the first call and then shared by every test. The temporary folder goes away when
    // the lambda ends; the bytes and offsets stay.
    static const base_db b = [] {
        base_db b;
        QTemporaryDir dir;
        const fs::path path = dir.filePath("base.mdb").toStdString();
        // Three columns: the case about column numbers expects "below 3" in its message, and the
        // one about variable column offsets works out the null mask from the same 3. Change them
        // together.
        test_support::table_rows msg{{"T_MSG",
                                 {{"id", column_type::long_integer},
                                  {"msg", column_type::text, 255},
                                  {"notes", column_type::memo}}},
                                {}};
        // The count of 500 is repeated in the expected messages of the lost page cases. The rows
        // fill several pages, which those cases need in order to lose one and still read others.
        for (std::int64_t i = 0; i < 500; ++i)
            msg.rows.push_back({cell{i}, cell{"message " + std::to_string(i)}, cell{}});
        msg.rows[10][2] = cell{std::string("inline-memo-marker")};
        // At two bytes a character this is 120000 bytes, so the chain needs about 30 pages of 4096
        // bytes.
        msg.rows[20][2] = cell{std::string(60000, 'L')};  // over 1024 characters: UCS-2, on a chain of pages
        test_support::table_rows wide{{"wide", {}}, {}};
        // Each name has at least 25 characters, 50 bytes in the file. 120 of them take 6000 bytes,
        // more than a page, which forces the definition onto a second one.
        for (int c = 0; c < 120; ++c)
            wide.def.columns.push_back({"column with a long name " + std::to_string(c), column_type::long_integer});
        // A single row, enough to give the table a data page that other cases can point to or name
        // as an owner.
        wide.rows.push_back(std::vector<cell>(120, cell{std::int64_t{5}}));
        test_support::write_shape(path, {{}, {msg, wide}});
        b.file = test_support::read_bytes(path);

        const auto db = jet::database::open(path);
        // The definition pages are looked up by name, so the cases do not depend on where the
        // writer places a table.
        b.msg_tdef = test_support::definition_page(db, "T_MSG");
        b.wide_tdef = test_support::definition_page(db, "wide");

        // The chain: the piece no other piece links to is its head.
        std::map<std::uint32_t, std::size_t> link_at;  // pointer of a piece -> file offset of its link
        std::map<std::uint32_t, std::uint32_t> links;
        const std::size_t pages = b.file.size() / ps;
        for (std::uint32_t p = 3; p < pages; ++p) {
            const std::size_t at = p * ps;
            // The first byte of a page is its type. Several cases below damage a page by changing
            // no more than this byte.
            if (b.file[at] != fmt::page_data)
                continue;
            // A data page names the definition page of the table that owns it, and the three tests
            // sort the pages by that owner.
            if (get32(b.file, at + fmt::data_tdef_offset) == b.msg_tdef)
                b.msg_pages.push_back(p);
            if (get32(b.file, at + fmt::data_tdef_offset) == b.wide_tdef)
                b.wide_pages.push_back(p);
            if (get32(b.file, at + fmt::data_tdef_offset) == fmt::catalog_tdef_page)
                b.catalog_pages.push_back(p);
            // A page of long values carries a tag in the place of the owner, so it matches none of
            // the owners above.
            if (std::memcmp(&b.file[at + fmt::data_tdef_offset], fmt::lval_tag.data(), 4) != 0)
                continue;
            const std::uint16_t count = get16(b.file, at + fmt::jet4_data_row_count_offset);
            for (std::uint16_t r = 0; r < count; ++r) {
                // Rows on these pages are taken as pieces of a chain, and the first four bytes of
                // a row as its link.
                const std::size_t link = at + b.row_offset(p, r);
                link_at[fmt::make_pointer(p, r)] = link;
                links[fmt::make_pointer(p, r)] = get32(b.file, link);
            }
        }
        for (const auto& [piece, offset] : link_at) {
            bool linked_to = false;
            for (const auto& [from, to] : links)
                linked_to = linked_to || to == piece;
            // A piece with a zero link that nothing points to stands alone and is no chain, hence
            // the second condition. For links A to B, B to C and C to 0, A is the head.
            if (!linked_to && links[piece] != 0) {
                b.lval_head = offset;
                b.lval_head_pointer = piece;
                // at() throws if the head links to a piece that was not collected, so the setup
                // stops instead of handing out a wrong offset.
                b.lval_second = link_at.at(links[piece]);
            }
        }

        // The two bytes 0xFF 0xFE open a text stored with one byte a character. Searching for them
        // along with the marker finds the stored memo and not some other copy of the words.
        const std::string text = "\xFF\xFEinline-memo-marker";
        const bytes marker(text.begin(), text.end());
        const auto found = std::search(b.file.begin(), b.file.end(), marker.begin(), marker.end());
        // The header lies directly before the text. If the marker is not found, the offset stays
        // zero and initTestCase() fails.
        if (found != b.file.end())
            b.inline_memo = static_cast<std::size_t>(found - b.file.begin()) - fmt::memo_header_size;
        return b;
    }();
    return b;
}

// Whether the damaged files are made ACE files: the same pages under an ACE
// header, as our writer makes them, since ACE keeps Jet 4's layout.
bool ace_files = false;

void make_ace(bytes& b)
{
    // Name and version are enough to make the reader take the file as ACE; base_reads() checks
    // that it then reports ace16.
    std::memcpy(&b[fmt::engine_name_offset], fmt::engine_name_ace.data(), fmt::engine_name_ace.size());
    b[fmt::version_offset] = 0x05;
}

// Rows whose long values all point to one long chain: each read is fine,
// together they claim far more than the file holds.
fs::path shared_long_values(const fs::path& dir)
{
    // This case writes its own database instead of patching the base, because it needs many rows
    // with long values of their own. It has to follow ace_files itself for that reason.
    const fs::path path = dir / "shared.mdb";
    test_support::table_rows t{{"T_MSG", {{"id", column_type::long_integer}, {"notes", column_type::memo}}}, {}};
    t.rows.push_back({cell{std::int64_t{0}}, cell{std::string(60000, 'L')}});
    // Rows 1 to 59 get memos of 100 characters, stored outside the row on a single page each.
    // Their headers are what the loops below look for and redirect.
    for (std::int64_t i = 1; i < 60; ++i)
        t.rows.push_back({cell{i}, cell{std::string(100, 's')}});
    jet::create_options options;
    if (ace_files)
        options.format = jet::file_format::ace16;
    test_support::write_shape(path, {options, {t}});
    bytes b = test_support::read_bytes(path);
    const std::uint32_t chain_length = 120000;  // 60000 characters in UCS-2
    std::uint32_t head = 0;
    std::vector<std::size_t> small;
    // Memo headers follow no alignment, so the search moves one byte at a time and ends where a
    // whole header no longer fits.
    for (std::size_t at = 0; at + fmt::memo_header_size <= b.size(); ++at) {
        const std::uint32_t h = get32(b, at);
        // The first word of a header holds the length and flag bits, the second the pointer. A
        // chained value has no flag set, so its word equals the length exactly.
        if (h == chain_length && get32(b, at + 4) != 0)
            head = get32(b, at + 4);
        // 100 characters at one byte each plus the two-byte mark make 102, joined with the flag
        // for a value on a single page.
        if (h == (102 | fmt::memo_single_page) && get32(b, at + 4) != 0)
            small.push_back(at);
    }
    // Writing the plain length also clears the single page flag, so the reader follows the chain.
    // If all 59 are redirected, 60 rows claim 60 * 120000 = 7200000 bytes, while the file stores
    // the chain once.
    for (const std::size_t at : small) {
        put32(b, at, chain_length);
        put32(b, at + 4, head);
    }
    test_support::write_bytes(path, b);
    return path;
}

// Makes row 1 of T_MSG's first page an overflow pointer to pointer.
void make_overflow(bytes& b, std::uint32_t pointer)
{
    // The pointer replaces the first four bytes of the row. Row 0 stays sound, so the reader gives
    // one good row before it meets the damage.
    const auto page = base().msg_pages.front();
    put32(b, page * ps + base().row_offset(page, 1), pointer);
    // The entry of row 1 starts two bytes into the table, and its high byte comes second. OR-ing
    // the flag's high byte in keeps the offset bits of the entry.
    b[page * ps + row_table + 2 + 1] |= fmt::row_lookup_flag >> 8;
}

// Half way by position in msg_pages, so rows from other pages are read both before and after the
// gap.
std::uint32_t middle_msg_page() { return base().msg_pages[base().msg_pages.size() / 2]; }

// The file offset of the block of column name in the definition on page
// tdef, whose blocks and names lie on its first page.
std::size_t column_block(const bytes& b, std::uint32_t tdef, std::string_view name)
{
    const auto& lay = fmt::jet4_layout;
    const std::size_t t = tdef * ps;
    const std::uint16_t columns = get16(b, t + lay.num_cols);
    // The definition is laid out as a fixed part, the index entries, the column blocks and then
    // the names. Both counts are read from the file, so the sum holds for the catalog as well as
    // for T_MSG.
    const std::size_t blocks = t + lay.first_real_index + get32(b, t + lay.num_real_idx) * lay.real_index_size;
    std::size_t at = blocks + columns * lay.column_size;
    for (std::uint16_t c = 0; c < columns; ++c) {
        // A name is stored as its length in bytes, two bytes long, and then its characters in
        // UTF-16.
        const std::uint16_t length = get16(b, at);
        std::string text;
        // Takes the low byte of each character, which is right for the ASCII names looked up here.
        // "Name" has a length of 8, so k runs over 0, 2, 4 and 6.
        for (std::size_t k = 0; k + 1 < length; k += 2)
            text += static_cast<char>(b[at + 2 + k]);
        // Names come in the same order as the blocks, so the position of the name gives the block.
        if (text == name)
            return blocks + c * lay.column_size;
        at += 2 + length;
    }
    // Not a jet::error, so the handlers in the tests do not take a failed search for the damage
    // they wait for.
    throw std::runtime_error("no column " + std::string(name));
}

// A data page of T_MSG, half way, made to look like a page of another kind.
void lose_page(bytes& b, std::uint8_t type) { b[middle_msg_page() * ps] = type; }

struct damage {
    // Serves both as the title of the test row and as the key in expected_kind(); rename it in
    // both places.
    const char* name;
    // Makes the bad file in dir and returns its path.
    std::function<fs::path(const fs::path& dir)> make;
    const char* expected;  // part of the message
    const char* table = nullptr;  // the table to read; nullptr: every table
};

fs::path patched(const fs::path& dir, const std::function<void(bytes&)>& change)
{
    // Works on a copy, so one case cannot affect another. The ACE header goes on before the
    // change, which lets a case overwrite the name or version afterwards.
    bytes b = base().file;
    if (ace_files)
        make_ace(b);
    change(b);
    const fs::path path = dir / "damaged.mdb";
    test_support::write_bytes(path, b);
    return path;
}

const std::vector<damage>& damages()
{
    // Turns a change of bytes into a maker of files. The change is captured by value because the
    // result outlives this call. ace_files is looked at when the maker runs and not when the list
    // is built, so one list serves both formats.
    const auto patch = [](std::function<void(bytes&)> change) {
        return [change](const fs::path& dir) { return patched(dir, change); };
    };
    static const std::vector<damage> all = {
        {"missing file", [](const fs::path& dir) { return dir / "nothing here.mdb"; }, "no such file"},
        {"directory", [](const fs::path& dir) {
             fs::create_directory(dir / "folder.mdb");
             return dir / "folder.mdb";
         }, "is a directory"},
        {"empty file", [](const fs::path& dir) {
             test_support::write_bytes(dir / "empty.mdb", {});
             return dir / "empty.mdb";
         }, "empty"},
        {"text file", [](const fs::path& dir) {
             // The length is no whole number of pages, yet the message must speak of the
             // signature: the reader has to judge what kind of file it is before it complains
             // about the size.
             const std::string text(10000, 't');
             test_support::write_bytes(dir / "notes.mdb", bytes(text.begin(), text.end()));
             return dir / "notes.mdb";
         }, "not an Access database"},
        {"wrong signature", patch([](bytes& b) { b[fmt::engine_name_offset] = 'X'; }), "not an Access database"},
        {"version after ACE 17", patch([](bytes& b) {
             // Sets the engine name as well, so the version is judged as an ACE version in the Jet
             // 4 round too.
             std::memcpy(&b[fmt::engine_name_offset], fmt::engine_name_ace.data(), fmt::engine_name_ace.size());
             b[fmt::version_offset] = 0x07;
         }), "unknown Jet version 0x7"},
        {"ACE file encrypted with extensible encryption", patch([](bytes& b) {
             make_encrypted_ace(b);
             // These fields are written after the header has been encoded again and stay in the
             // clear. The second and third hold the version, 4 and 3, which the message gives as
             // 4.3.
             put16(b, fmt::ace_encryption_offset, 0x40);
             put16(b, fmt::ace_encryption_offset + 2, 4);
             put16(b, fmt::ace_encryption_offset + 4, 3);
         }), "is encrypted with extensible encryption (version 4.3), which is not supported"},
        {"ACE file encrypted with standard AES", patch([](bytes& b) {
             make_encrypted_ace(b);
             put16(b, fmt::ace_encryption_offset, 0xC6);
             put16(b, fmt::ace_encryption_offset + 2, 4);
             // Version 4.2 alone does not settle it: the algorithm named in the header further
             // down makes this standard encryption with AES.
             put16(b, fmt::ace_encryption_offset + 4, 2);
             put32(b, fmt::ace_encryption_offset + 6, 0x24);       // CryptoAPI, AES
             put32(b, fmt::ace_encryption_offset + 10, 0x7E);      // the header's size
             // The header starts 14 bytes after the encryption information, behind the version,
             // the flags and the header's size; the algorithm is 8 bytes into it.
             put32(b, fmt::ace_encryption_offset + 14 + 8, 0x660E);  // AES-128
         }), "is encrypted with standard encryption with AES, which is not supported"},
        {"ACE file encrypted with an unknown scheme", patch([](bytes& b) {
             make_encrypted_ace(b);
             put16(b, fmt::ace_encryption_offset, 0x40);
             put16(b, fmt::ace_encryption_offset + 2, 1);
             put16(b, fmt::ace_encryption_offset + 4, 1);
         }), "is encrypted with an encryption of version 1.1, which is not supported"},
        {"MSISAM file", patch([](bytes& b) {
             std::memcpy(&b[fmt::engine_name_offset], fmt::engine_name_msisam.data(), fmt::engine_name_msisam.size());
         }), "MSISAM"},
        {"truncated inside a page", patch([](bytes& b) { b.resize(b.size() / 2 + 1000); }), "truncated"},
        {"truncated to three pages", patch([](bytes& b) { b.resize(3 * ps); }), "beyond the end of the file"},
        {"truncated before the catalog", patch([](bytes& b) { b.resize(2 * ps); }), "truncated"},
        {"usage map pointer beyond the end", patch([](bytes& b) {
             // The definition holds a pointer to the table's usage map, a page and a row in one
             // number. The page given here is far larger than any in the file.
             put32(b, base().msg_tdef * ps + fmt::jet4_layout.used_pages, fmt::make_pointer(0xFFFFF0, 0));
         }), "beyond the end of the file", "T_MSG"},
        {"usage map of unknown type", patch([](bytes& b) {
             const std::uint32_t map = get32(b, base().msg_tdef * ps + fmt::jet4_layout.used_pages);
             const auto page = fmt::pointer_page(map);
             // A usage map is a row on its page, and its first byte says of which type it is. The
             // page of the map may hold other rows, so the pointer's row number is needed to find
             // it.
             b[page * ps + base().row_offset(page, static_cast<std::uint16_t>(fmt::pointer_row(map)))] = 0x07;
         }), "unknown type", "T_MSG"},
        {"definition page of another type", patch([](bytes& b) { b[base().msg_tdef * ps] = fmt::page_data; }),
         "should start here", "T_MSG"},
        {"cycle in a definition chain", patch([](bytes& b) {
             // Follows the links to the last page of the definition and joins that to the first.
             // The reader has to remember where it has been, as the pages are otherwise sound.
             std::uint32_t last = base().wide_tdef;
             while (get32(b, last * ps + fmt::tdef_next_page_offset) != 0)
                 last = get32(b, last * ps + fmt::tdef_next_page_offset);
             put32(b, last * ps + fmt::tdef_next_page_offset, base().wide_tdef);
         }), "loops back to page", "wide"},
        {"definition chain beyond the end", patch([](bytes& b) {
             put32(b, base().wide_tdef * ps + fmt::tdef_next_page_offset, 0x00FFFFF0);
         }), "beyond the end of the file", "wide"},
        {"column count beyond the definition", patch([](bytes& b) {
             put16(b, base().msg_tdef * ps + fmt::jet4_layout.num_cols, 0xFFFF);
         }), "more than it has room for", "T_MSG"},
        {"column name beyond the definition", patch([](bytes& b) {
             // The first name follows the index entries and column blocks.
             const std::size_t t = base().msg_tdef * ps;
             // The same sum as in column_block(), up to the start of the names. The length written
             // there, 0xFFF0, is 65520 bytes and runs past the definition.
             const std::size_t names = fmt::jet4_layout.first_real_index
                 + get32(b, t + fmt::jet4_layout.num_real_idx) * fmt::jet4_layout.real_index_size
                 + get16(b, t + fmt::jet4_layout.num_cols) * fmt::jet4_layout.column_size;
             put16(b, t + names, 0xFFF0);
         }), "running past its end", "T_MSG"},
        {"cycle in a long value's chain", patch([](bytes& b) {
             // The head still links to the second piece, which now links back to the head.
             put32(b, base().lval_second, base().lval_head_pointer);
         }), "loops back to page", "T_MSG"},
        {"long value chain beyond the end", patch([](bytes& b) {
             put32(b, base().lval_head, fmt::make_pointer(0xFFFFF0, 1));
         }), "beyond the end of the file", "T_MSG"},
        {"long value chain cut short", patch([](bytes& b) { put32(b, base().lval_second, 0); }), "ends after",
         "T_MSG"},
        {"inline long value longer than its row", patch([](bytes& b) {
             // The flag still says that the value lies in the row, but the length is now over a
             // thousand million bytes.
             put32(b, base().inline_memo, fmt::memo_inline | 0x3FFFFFFF);
         }), "stored in the row", "T_MSG"},
        {"row count beyond its page", patch([](bytes& b) {
             // 3000 entries of two bytes would need 6000 bytes, more than the whole page.
             put16(b, base().msg_pages.front() * ps + fmt::jet4_data_row_count_offset, 3000);
         }), "more than its offset table has room for", "T_MSG"},
        {"row offset inside the page header", patch([](bytes& b) {
             // Offset 5 lies before the row table, where no row can start.
             put16(b, base().msg_pages.front() * ps + row_table + 2, 0x0005);
         }), "bad offset", "T_MSG"},
        {"row offset past the previous row", patch([](bytes& b) {
             // Rows are stored from the end of the page downwards, so row 1 must start before row
             // 0. Giving it the offset of row 0 leaves no room for it.
             const std::size_t entry = base().msg_pages.front() * ps + row_table + 2;
             put16(b, entry, get16(b, entry - 2));
         }), "bad offset", "T_MSG"},
        {"overflow pointer beyond the end", patch([](bytes& b) { make_overflow(b, fmt::make_pointer(0xFFFFF0, 0)); }),
         "beyond the end of the file", "T_MSG"},
        {"overflow pointer to an overflow row", patch([](bytes& b) {
             // Row 1 is made to point to itself. An overflow pointer may lead one step and no
             // further, so the reader must refuse it instead of going round.
             make_overflow(b, fmt::make_pointer(base().msg_pages.front(), 1));
         }), "points to an overflow row that points on", "T_MSG"},
        {"overflow pointer to a missing row", patch([](bytes& b) {
             // The page exists and belongs to the table; just the row number is beyond what the
             // page holds.
             make_overflow(b, fmt::make_pointer(base().msg_pages.front(), 250));
         }), "names row 250", "T_MSG"},
        {"row with too many columns", patch([](bytes& b) {
             const auto page = base().msg_pages.front();
             // A row begins with the number of its columns. 65535 cannot fit a table of three.
             put16(b, page * ps + base().row_offset(page, 0), 0xFFFF);
         }), "too many for its", "T_MSG"},
        {"variable column offset beyond the row", patch([](bytes& b) {
             // The last two bytes before a T_MSG row's null mask count its
             // variable columns; the offsets come before them.
             const auto page = base().msg_pages.front();
             // Row 0 is stored last on the page, so it ends where the page ends.
             const std::size_t end = page * ps + ps;
             const std::size_t mask = (3 + 7) / 8;
             // The mask has one bit a column: (3 + 7) / 8 = 1 byte. Going back over it, the
             // two-byte count and one two-byte offset leads to 5 bytes before the end. The value
             // 0x0FFF is 4095, far past the end of such a short row.
             put16(b, end - mask - 2 - 2, 0x0FFF);
         }), "bad offset", "T_MSG"},
        {"row offset inside the header of the last page", patch([](bytes& b) {
             // The same damage as on the first page, but met after many good rows, which matters
             // for the comparison of row counts between threads.
             put16(b, base().msg_pages.back() * ps + row_table + 2, 0x0005);
         }), "bad offset", "T_MSG"},
        {"row count beyond the last page", patch([](bytes& b) {
             put16(b, base().msg_pages.back() * ps + fmt::jet4_data_row_count_offset, 3000);
         }), "more than its offset table has room for", "T_MSG"},
        {"data page zeroed", patch([](bytes& b) {
             // Type and owner are both zero afterwards. Unlike the lost pages below, such a page
             // belongs to no known kind and is reported at once.
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(base().msg_pages.front() * ps), ps, 0);
         }), "is not a data page", "T_MSG"},
        {"data page of no known type", patch([](bytes& b) { b[base().msg_pages.back() * ps] = 0x09; }),
         "is not a data page", "T_MSG"},
        {"rows sharing one long value", shared_long_values, "add up to more than the file holds", "T_MSG"},
        // Pages that a table's map marks but that look like another object's
        // are passed over; the rows they held are missed all the same.
        {"data page typed as a table definition", patch([](bytes& b) { lose_page(b, fmt::page_tdef); }),
         "counts 500 rows, but its pages hold", "T_MSG"},
        {"data page typed as an index node", patch([](bytes& b) { lose_page(b, fmt::page_index_node); }),
         "counts 500 rows, but its pages hold", "T_MSG"},
        {"data page typed as an index leaf", patch([](bytes& b) { lose_page(b, fmt::page_index_leaf); }),
         "counts 500 rows, but its pages hold", "T_MSG"},
        {"data page typed as a usage map", patch([](bytes& b) { lose_page(b, fmt::page_usage_map); }),
         "counts 500 rows, but its pages hold", "T_MSG"},
        {"data page naming another table", patch([](bytes& b) {
             // The type still says data; the owner alone is wrong. The page itself gives no sign
             // of damage, so the row count of the definition has to reveal the loss.
             put32(b, middle_msg_page() * ps + fmt::data_tdef_offset, base().wide_tdef);
         }), "counts 500 rows, but its pages hold", "T_MSG"},
        {"more rows than the definition counts", patch([](bytes& b) {
             // The opposite error: nothing is lost, but the table holds one row more than its
             // definition admits.
             put32(b, base().msg_tdef * ps + fmt::jet4_layout.row_count, 499);
         }), "counts 499 rows, but its pages hold 500", "T_MSG"},
        // A system table's count may lag behind its rows, never run ahead.
        {"catalog page naming another table", patch([](bytes& b) {
             // The catalog loses rows here. No table is named, so read_everything() goes through
             // whatever the database lists.
             put32(b, base().catalog_pages.front() * ps + fmt::data_tdef_offset, base().wide_tdef);
         }), "the definition of table \"MSysObjects\" counts", nullptr},
        {"catalog page typed as a usage map", patch([](bytes& b) {
             b[base().catalog_pages.front() * ps] = fmt::page_usage_map;
         }), "the definition of table \"MSysObjects\" counts", nullptr},
        {"overflow pointer to another table's row", patch([](bytes& b) {
             // The target is a proper data page with a proper row 0, so a check of range or page
             // type would let it pass; the owner has to be compared too.
             make_overflow(b, fmt::make_pointer(base().wide_pages.front(), 0));
         }), "which holds the rows of the table defined on page", "T_MSG"},
        {"catalog column in a variable-length slot beyond the table's", patch([](bytes& b) {
             // 0x0800 is the 2048 of the message. The block is searched by name, as the order of
             // the catalog's columns is not assumed.
             put16(b, column_block(b, fmt::catalog_tdef_page, "Name") + fmt::jet4_layout.col_var_offset, 0x0800);
         }), "gives column \"Name\" the variable-length slot 2048, but has", nullptr},
        {"column number beyond the table's columns", patch([](bytes& b) {
             put16(b, column_block(b, base().msg_tdef, "msg") + fmt::jet4_layout.col_num, 0x0800);
         }), "gives column \"msg\" the number 2048, but numbers its columns below 3", "T_MSG"},
        {"catalog column number beyond the table's columns", patch([](bytes& b) {
             put16(b, column_block(b, fmt::catalog_tdef_page, "Type") + fmt::jet4_layout.col_num, 0x0800);
         }), "gives column \"Type\" the number 2048, but numbers its columns below", nullptr},
        {"unknown table", patch([](bytes&) {}), "has no table named \"T_NONE\"", "T_NONE"},
    };
    return all;
}

// The kind each case reports; every case not named here is damage inside
// the file.
jet::error_kind expected_kind(std::string_view name)
{
    using k = jet::error_kind;
    // Looked up by the text of damage::name. The case "truncated to three pages" is left out on
    // purpose of the count: the file ends on a page border, and the fault shows up as a pointer
    // beyond its end, which is damage. A name misspelt here would fall back to damage as well.
    static const std::map<std::string_view, k> kinds = {
        {"missing file", k::not_found},
        {"directory", k::not_a_file},
        {"empty file", k::empty_file},
        {"text file", k::not_a_database},
        {"wrong signature", k::not_a_database},
        {"version after ACE 17", k::unknown_version},
        {"ACE file encrypted with extensible encryption", k::encrypted},
        {"ACE file encrypted with standard AES", k::encrypted},
        {"ACE file encrypted with an unknown scheme", k::encrypted},
        {"MSISAM file", k::msisam_format},
        {"truncated inside a page", k::truncated},
        {"truncated before the catalog", k::truncated},
        {"unknown table", k::no_such_table},
    };
    const auto found = kinds.find(name);
    return found == kinds.end() ? k::damaged : found->second;
}

// Opens the file and reads the table (or every table), every value.
void read_everything(const fs::path& path, const char* table)
{
    // Opening may already throw, as it does for a file of the wrong kind. The exception is left to
    // the caller.
    const auto db = jet::database::open(path);
    std::vector<std::string> names;
    if (table)
        names.push_back(table);
    else
        names = db.table_names(true);
    for (const auto& name : names) {
        // Each table is read twice, by cursor and then by read_table. Fetching each value, and not
        // just stepping through the rows, makes the reader follow memos too, where several cases
        // put their damage.
        auto cursor = db.open_table(name);
        while (cursor.next())
            for (std::size_t c = 0; c < cursor.columns().size(); ++c)
                (void)cursor.value(c);
        (void)db.read_table(name);
    }
}

} // namespace

class TestDamaged : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cases rely on the base having these structures.
        const base_db& b = base();
        // Qt Test calls this function before the others and runs none of them if it fails, so a
        // change in the writer's layout shows up here and not as a string of puzzling failures.
        QVERIFY(b.msg_tdef > 2);
        QVERIFY(b.wide_tdef > 2);
        // A link to a next page is the sign that the definition does span pages, on which the
        // chain cases depend.
        QVERIFY(get32(b.file, b.wide_tdef * ps + fmt::tdef_next_page_offset) != 0);
        QVERIFY(!b.msg_pages.empty());
        QVERIFY(!b.wide_pages.empty());
        QVERIFY(!b.catalog_pages.empty());
        QVERIFY(b.lval_head != 0 && b.lval_second != 0);
        QVERIFY(b.inline_memo != 0);
    }

    void base_reads_data()
    {
        QTest::addColumn<bool>("ace");
        QTest::newRow("Jet 4") << false;
        QTest::newRow("ACE") << true;
    }

    void base_reads()
    {
        QFETCH(bool, ace);
        // Must be set before patched() runs. The flag is global and keeps its value from the test
        // before, so each test that builds a file by format sets it anew.
        ace_files = ace;
        QTemporaryDir dir;
        // The empty change makes this the control: the base must read without error in both
        // formats, or an error from a damaged copy would say nothing about the damage.
        const fs::path path = patched(dir.path().toStdString(), [](bytes&) {});
        try {
            QCOMPARE(jet::database::open(path).format(), ace ? jet::file_format::ace16 : jet::file_format::jet4);
            read_everything(path, nullptr);
        } catch (const jet::error& e) {
            QFAIL(e.what());
        }
    }

    // Every case on a Jet 4 file and on an ACE one.
    void damaged_data()
    {
        // The row carries a position in damages() instead of the case itself, so the struct needs
        // no registration with Qt's meta-type system.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ace");
        for (const bool ace : {false, true})
            for (std::size_t i = 0; i < damages().size(); ++i)
                QTest::newRow(qPrintable(QString(ace ? "ACE, " : "Jet 4, ") + damages()[i].name))
                    << static_cast<int>(i) << ace;
    }

    void damaged()
    {
        QFETCH(int, index);
        QFETCH(bool, ace);
        ace_files = ace;
        const damage& d = damages()[static_cast<std::size_t>(index)];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fs::path path = d.make(dir.path().toStdString());
        // Taken before the reader touches the file. A missing file and a folder have no bytes to
        // compare, so they give an empty vector.
        const auto before = fs::exists(path) && fs::is_regular_file(path) ? test_support::read_bytes(path) : bytes{};
        std::string message;
        jet::error_details details;
        // Other kinds of exception are not caught and fail the test: the reader has to turn what
        // it meets into a jet::error.
        try {
            read_everything(path, d.table);
        } catch (const jet::error& e) {
            message = e.what();
            details = e.details();
        }
        QVERIFY2(!message.empty(), "no error");
        qInfo("%s", message.c_str());
        // The reader reports the absolute, normalised path, so the expected one is brought into
        // the same form.
        const std::string where = fs::absolute(path).lexically_normal().string();
        QVERIFY2(message.find(where) != std::string::npos, ("the message names no file: " + message).c_str());
        QVERIFY2(message.find(d.expected) != std::string::npos, message.c_str());
        QCOMPARE(details.kind, expected_kind(d.name));
        QCOMPARE(details.path, where);
        // Damage says where it is; a file that is wrong as a whole names no page.
        QCOMPARE(details.page.has_value(), details.kind == jet::error_kind::damaged);
        // The comma after the number keeps page 1 from being mistaken for page 12.
        if (details.page)
            QVERIFY2(message.find("page " + std::to_string(*details.page) + ",") != std::string::npos, message.c_str());
        if (details.kind == jet::error_kind::no_such_table)
            QCOMPARE(details.detail, std::string(d.table));
        // Reading must leave the file as it was, byte for byte, even when it ends in an error.
        if (fs::is_regular_file(path))
            QVERIFY2(test_support::read_bytes(path) == before, "the file was changed");
    }

    // Shares the rows of damaged(), so a new case in damages() is tested here without further
    // work.
    void same_error_on_every_thread_count_data() { damaged_data(); }

    void same_error_on_every_thread_count()
    {
        // Read with a cursor and in batches of one page on one or several
        // threads: whichever thread meets the damage, the same error comes
        // out, with the same rows before it.
        QFETCH(int, index);
        QFETCH(bool, ace);
        ace_files = ace;
        const damage& d = damages()[static_cast<std::size_t>(index)];
        // A scan needs the name of a table, so the cases that read the whole database cannot take
        // part.
        if (!d.table)
            QSKIP("no table to read");
        QTemporaryDir dir;
        const fs::path path = d.make(dir.path().toStdString());
        // Runs a reading and gives the error's text, or an empty string if there was none. Two
        // readings can then be compared in one line.
        const auto message_of = [&](const std::function<void()>& read) {
            try {
                read();
            } catch (const jet::error& e) {
                return std::string(e.what());
            }
            return std::string();
        };
        // The cursor on a single thread sets the standard that the scans below have to meet.
        const std::string expected = message_of([&] {
            const auto db = jet::database::open(path);
            auto cursor = db.open_table(d.table);
            while (cursor.next())
                for (std::size_t c = 0; c < cursor.columns().size(); ++c)
                    (void)cursor.value(c);
        });
        QVERIFY(!expected.empty());
        for (const unsigned threads : {1u, 2u, 4u}) {
            std::size_t rows = 0;
            const std::string got = message_of([&] {
                const auto db = jet::database::open(path);
                // The counter refers to a variable outside the lambda. The scan is expected to
                // throw, which destroys the counter, and the sum has to outlive it. The addition
                // takes no lock, so calls of done() must not overlap.
                struct counter final : jet::batch_consumer {
                    std::size_t& n;
                    explicit counter(std::size_t& rows) : n(rows) {}
                    void done(jet::row_batch& b, std::size_t) override { n += b.row_count(); }
                } count(rows);
                jet::scan_options options;
                options.threads = threads;
                // One page a batch spreads the pages over the threads as finely as possible, so a
                // later page may well be finished before the damaged one is reached.
                options.pages_per_batch = 1;
                db.scan_table(d.table, count, options);
            });
            QCOMPARE(got, expected);
            std::size_t cursor_rows = 0;
            try {
                auto cursor = jet::database::open(path).open_table(d.table);
                // The count goes up at the end of a round, after all values were fetched. A row
                // whose value throws is therefore not counted.
                for (;; ++cursor_rows) {
                    if (!cursor.next())
                        break;
                    for (std::size_t c = 0; c < cursor.columns().size(); ++c)
                        (void)cursor.value(c);
                }
            } catch (const jet::error&) {
            }
            // Rows ahead of the damage must be delivered, and none from pages behind it, however
            // the threads were timed.
            QCOMPARE(rows, cursor_rows);
        }
    }

    void damage_names_the_page_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("offset");
        // Row 1's entry lies at row_table + 2, which is 16 bytes into the page, or 0x10.
        QTest::newRow("row offset inside the page header") << 0 << "0x10";
        // A zeroed page already fails on its type, the byte at offset 0.
        QTest::newRow("a data page zeroed") << 1 << "0x0";
    }

    void damage_names_the_page()
    {
        // Damage inside the file says where.
        QFETCH(int, which);
        QFETCH(QString, offset);
        QTemporaryDir dir;
        const fs::path path = patched(dir.path().toStdString(), [which](bytes& b) {
            // A file offset in spite of its name; the reader reports offsets from the start of the
            // page.
            const std::size_t page = base().msg_pages.front() * ps;
            if (which == 0)
                put16(b, page + row_table + 2, 0x0005);
            else
                std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(page), ps, 0);
        });
        try {
            read_everything(path, "T_MSG");
            QFAIL("no error");
        } catch (const jet::error& e) {
            // Both numbers are checked twice, once in the text for people and once in the details
            // for programs.
            const std::string expected = "page " + std::to_string(base().msg_pages.front()) + ", offset "
                + offset.toStdString() + ":";
            QVERIFY2(std::string(e.what()).find(expected) != std::string::npos, e.what());
            QCOMPARE(e.details().page, std::optional<std::uint32_t>(base().msg_pages.front()));
            // Base 16 accepts the leading 0x, so "0x10" becomes 16.
            QCOMPARE(e.details().offset, std::optional<std::uint64_t>(std::stoull(offset.toStdString(), nullptr, 16)));
            QVERIFY(!e.details().detail.empty());
            QVERIFY2(std::string(e.what()).find(e.details().detail) != std::string::npos, e.what());
        }
    }

    void pages_given_up_to_another_table_are_passed_over()
    {
        // A usage map may still mark a page that its table gave up and
        // another table now holds; the rows there are not this table's.
        QTemporaryDir dir;
        std::uint32_t other = 0;
        const fs::path path = patched(dir.path().toStdString(), [&](bytes& b) {
            // Finds the first data page of the other table and stops there; zero serves as not
            // found yet.
            for (std::uint32_t p = 3; p < b.size() / ps && other == 0; ++p)
                if (b[p * ps] == fmt::page_data && get32(b, p * ps + fmt::data_tdef_offset) == base().wide_tdef)
                    other = p;
            const std::uint32_t map = get32(b, base().msg_tdef * ps + fmt::jet4_layout.used_pages);
            const auto page = fmt::pointer_page(map);
            const std::size_t row = page * ps + base().row_offset(page, static_cast<std::uint16_t>(fmt::pointer_row(map)));
            QCOMPARE(b[row], fmt::usage_map_inline);
            // An inline map has its type in byte 0, the number of its first page in bytes 1 to 4,
            // and from byte 5 on one bit a page. The bit is thus the distance from that first
            // page.
            const std::uint32_t bit = other - get32(b, row + 1);
            // Bit 10, for example, is bit 2 of the second bitmap byte: 10 / 8 = 1 and 10 % 8 = 2.
            // OR keeps the marks of the table's own pages.
            b[row + 5 + bit / 8] = static_cast<std::uint8_t>(b[row + 5 + bit / 8] | (1u << (bit % 8)));
        });
        QVERIFY(other != 0);
        const auto db = jet::database::open(path);
        // T_MSG must pass over the extra page without an error, and its count of 500 still agrees.
        // The second check shows that the page still serves its real owner.
        QCOMPARE(db.read_table("T_MSG").row_count(), std::size_t{500});
        QCOMPARE(db.read_table("wide").row_count(), std::size_t{1});
    }

    void lost_page_is_damage_after_the_rows_read_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("other_table");
        QTest::newRow("typed as a table definition") << int{fmt::page_tdef} << false;
        QTest::newRow("typed as an index node") << int{fmt::page_index_node} << false;
        QTest::newRow("typed as an index leaf") << int{fmt::page_index_leaf} << false;
        QTest::newRow("typed as a usage map") << int{fmt::page_usage_map} << false;
        // The type stays that of a data page here, so the owner is the one thing that changes.
        QTest::newRow("naming another table") << int{fmt::page_data} << true;
    }

    void lost_page_is_damage_after_the_rows_read()
    {
        QFETCH(int, type);
        QFETCH(bool, other_table);
        const std::uint32_t lost = middle_msg_page();
        // The number of rows left when the page is passed over. It is read from the undamaged
        // base, so it follows the writer if the rows are spread in another way.
        const std::size_t held = 500 - get16(base().file, lost * ps + fmt::jet4_data_row_count_offset);
        QTemporaryDir dir;
        const fs::path path = patched(dir.path().toStdString(), [&](bytes& b) {
            b[lost * ps] = static_cast<std::uint8_t>(type);
            if (other_table)
                put32(b, lost * ps + fmt::data_tdef_offset, base().wide_tdef);
        });
        const std::string detail = "the definition of table \"T_MSG\" counts 500 rows, but its pages hold "
            + std::to_string(held);
        // Cursor and scan must report the same thing. The place given is the row count in the
        // definition and not the lost page, since nothing tells the reader which page is missing.
        const auto check = [&](const jet::error& e) {
            QCOMPARE(e.kind(), jet::error_kind::damaged);
            QCOMPARE(e.details().detail, detail);
            QCOMPARE(e.details().page, std::optional<std::uint32_t>(base().msg_tdef));
            QCOMPARE(e.details().offset, std::optional<std::uint64_t>(fmt::jet4_layout.row_count));
        };
        const auto db = jet::database::open(path);
        std::size_t rows = 0;
        try {
            auto cursor = db.open_table("T_MSG");
            // The total is known once the last page has been read, so the error comes from next()
            // where it would otherwise return false.
            while (cursor.next())
                ++rows;
            QFAIL("no error from the cursor");
        } catch (const jet::error& e) {
            check(e);
        }
        // The rows of the remaining pages are handed out before the error, so a caller can keep
        // what is still readable.
        QCOMPARE(rows, held);
        for (const unsigned threads : {1u, 3u}) {
            // Declared outside the try block, so the count can still be read after the scan has
            // thrown.
            struct keep final : jet::batch_consumer {
                std::size_t rows = 0;
                void done(jet::row_batch& b, std::size_t) override { rows += b.row_count(); }
            } kept;
            jet::scan_options options;
            options.threads = threads;
            options.pages_per_batch = 1;
            try {
                db.scan_table("T_MSG", kept, options);
                QFAIL("no error from the scan");
            } catch (const jet::error& e) {
                check(e);
            }
            QCOMPARE(kept.rows, held);
        }
    }

    void stale_count_of_a_system_table_is_no_damage()
    {
        // Access leaves the count of some system tables behind their rows
        // (MSysACEs, MSysAccessStorage); the catalog is one of them.
        QTemporaryDir dir;
        const fs::path path = patched(dir.path().toStdString(), [](bytes& b) {
            // A count of 1 is below the real number of rows. In T_MSG a count too low by one is
            // damage, as the case with 499 shows; for a system table the reader has to accept it.
            put32(b, fmt::catalog_tdef_page * ps + fmt::jet4_layout.row_count, 1);
        });
        try {
            const auto db = jet::database::open(path);
            QVERIFY(db.read_table("MSysObjects").row_count() > 1);
            QCOMPARE(db.read_table("T_MSG").row_count(), std::size_t{500});
        } catch (const jet::error& e) {
            QFAIL(e.what());
        }
    }

    void unreadable_file()
    {
        // Root reads any file: as root, this case runs again as nobody, from
        // a copy that nobody may reach wherever the build folder is.
        if (::geteuid() == 0) {
            // Gives an empty string if the program is not on the search path, which the next line
            // turns into a clear failure.
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            QVERIFY2(!setpriv.isEmpty(), "as root, the case needs setpriv (util-linux) to run as nobody");
            QTemporaryDir here;
            // A temporary folder is open to its owner alone. Others need to read and enter it to
            // start the copy, but get no right to write.
            QVERIFY(QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                           | QFileDevice::ExeOther));
            const QString copy = here.filePath("test_damaged");
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
            QProcess nobody;
            nobody.setWorkingDirectory(here.path());
            // The supplementary groups are dropped along with user and group, since they could
            // still grant access. The last argument limits the second run to this one test. There
            // the user is no longer root, so it goes on to the real check and does not start a
            // third run.
            nobody.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", copy, "unreadable_file"});
            QVERIFY(nobody.waitForFinished(60000));
            const QByteArray out = nobody.readAllStandardOutput() + nobody.readAllStandardError();
            QVERIFY2(nobody.exitStatus() == QProcess::NormalExit && nobody.exitCode() == 0, out.constData());
            // An exit code of zero would also come from a run that skipped the case, so the line
            // saying that it passed is looked for.
            QVERIFY2(out.contains("PASS   : TestDamaged::unreadable_file()"), out.constData());
            return;
        }
        QTemporaryDir dir;
        const fs::path path = patched(dir.path().toStdString(), [](bytes&) {});
        // Without any permission bits even the owner is refused, so an ordinary user can run the
        // check on a file of their own.
        fs::permissions(path, fs::perms::none);
        try {
            (void)jet::database::open(path);
            QFAIL("no error");
        } catch (const jet::error& e) {
            QVERIFY2(std::string(e.what()).find("permission denied") != std::string::npos, e.what());
            QCOMPARE(e.kind(), jet::error_kind::access_denied);
        }
    }
};

// The main function made here also reads the command line, on which unreadable_file() relies when
// it starts this program with the name of one test.
QTEST_GUILESS_MAIN(TestDamaged)
#include "test_damaged.moc"
