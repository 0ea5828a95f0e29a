// Writes the fuzzer's seed corpus: small databases of varied shapes made by
// our own writer (scripts/fuzz.sh adds the files that Access wrote).
#include "jet/database.h"
#include "jet/writer.h"
#include "file/format.h"
#include "file/office_crypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using jet::cell;
using jet::column_type;

// Add all tables, then their rows, then finish the file. tables and rows run in parallel: rows[t]
// holds the rows of tables[t], each with its cells in column order, so rows needs an entry for
// each table, if only an empty one. options is a copy, and setting overwrite does not reach the
// caller's.
void write(const std::filesystem::path& path, const std::vector<jet::table_def>& tables,
           const std::vector<std::vector<std::vector<cell>>>& rows, jet::create_options options = {})
{
    options.overwrite = true;
    jet::database_writer w(path, options);
    std::vector<std::size_t> ids;
    // add_table's ids are kept in the order of tables, so ids[t] is the one to pass for rows[t].
    for (const auto& t : tables)
        ids.push_back(w.add_table(t));
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (const auto& r : rows[t])
            w.add_row(ids[t], r);
    w.finish();
}

// Jet moves a grown row to another page and leaves a pointer behind; our
// writer never does, so a copy of a seed is changed to hold one.
void add_overflow_row(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::uint32_t tdef = 0;
    {
        // The block ends the life of the database and its catalog cursor before the file is read
        // as plain bytes and written again: main passes the same path as from and to.
        const auto db = jet::database::open(from);
        auto catalog = db.open_table("MSysObjects");
        std::size_t id = 0, name = 0;
        // The catalog's columns are found by name, not by an assumed position; c is kept once it
        // matches.
        for (std::size_t c = 0; c < catalog.columns().size(); ++c) {
            id = catalog.columns()[c].name == "Id" ? c : id;
            name = catalog.columns()[c].name == "Name" ? c : name;
        }
        // The low 24 bits of the catalog's Id are the page number of the table's definition, which
        // is used below both to recognise the table's data pages and to find its row count.
        while (catalog.next())
            if (catalog.value(name).bytes == "T_MSG")
                tdef = static_cast<std::uint32_t>(catalog.value(id).integer) & 0xFFFFFFu;
    }
    std::ifstream in(from, std::ios::binary);
    std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Jet 4's page size. The offsets and masks below are Jet 4's too, so from must be a file of
    // that format.
    const std::size_t ps = 4096;
    std::vector<std::size_t> pages;
    // Byte 0 of a page is its kind, 0x01 for data, and bytes 4 to 6 give the owner's definition
    // page, low byte first: page 0x123 is stored as 23 01 00. A partial page at the end of the
    // file would not be looked at.
    for (std::size_t p = 3; p < b.size() / ps; ++p)
        if (b[p * ps] == 0x01 && (b[p * ps + 4] | b[p * ps + 5] << 8 | b[p * ps + 6] << 16) == static_cast<int>(tdef))
            pages.push_back(p);
    // One page holds the pointer and another the row it leads to. With fewer than two data pages
    // nothing is written.
    if (pages.size() < 2)
        return;
    // Where a row's entry in the page's offset table lies in the file: the table starts 14 bytes
    // into the page, two bytes for each row. Row 2 of page 40 is at 40 * 4096 + 14 + 4 = 163858.
    const auto entry = [&](std::size_t page, unsigned row) { return page * ps + 14 + 2 * row; };
    // The low 13 bits of an entry are the row's offset within its page; the high three are flags
    // and must be masked off before the entry is used as a position.
    const std::size_t at = pages[0] * ps + ((b[entry(pages[0], 1)] | b[entry(pages[0], 1) + 1] << 8) & 0x1FFF);
    // A pointer is the row number in the low byte and the page number above it. Row 2 of page 0x2A
    // gives 0x2A02, stored as 02 2A 00 00.
    const auto pointer = static_cast<std::uint32_t>(pages[1] << 8 | 2);
    // The pointer takes the first four bytes of the old row; what follows them stays as it was.
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(pointer >> (8 * k));
    // Entries are stored low byte first, so + 1 is the flag byte: this sets 0x4000, which marks
    // the row as a pointer to another page.
    b[entry(pages[0], 1) + 1] |= 0x40;
    // 0x8000 on the target makes a scan of its own page pass over it, so that the row is met once,
    // through the pointer, and not twice.
    b[entry(pages[1], 2) + 1] |= 0x80;
    // The row the pointer replaced is gone: the definition counts one less.
    const std::size_t count_at = tdef * ps + jet::detail::jet4_layout.row_count;
    // Three bytes are read and the same three written back, with the fourth left alone. The 300
    // rows main writes are 2C 01 00 and become 299, 2B 01 00.
    const std::uint32_t count = static_cast<std::uint32_t>(b[count_at] | b[count_at + 1] << 8 | b[count_at + 2] << 16) - 1;
    for (int k = 0; k < 3; ++k)
        b[count_at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(count >> (8 * k));
    // b already holds the whole file, so to may be the file that was read.
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The value of the attribute name="..." after from in page 0, as a range.
std::pair<std::size_t, std::size_t> attribute_at(std::string_view page0, std::size_t from, std::string_view name)
{
    const std::string key = std::string(name) + "=\"";
    // The search starts at from because the descriptor can use the same attribute name in more
    // than one element; the first match after from wins.
    const std::size_t at = page0.find(key, from);
    if (at == std::string_view::npos)
        throw std::runtime_error("no " + key);
    const std::size_t start = at + key.size();
    // The second number is a length, not an end: for name="abc" the pair is the position of a, and
    // 3.
    return {start, page0.find('"', start) - start};
}

// The agile file's password key encryptor done again for a single spin
// (password "password"), so that the fuzzer reaches its AES pages at the cost
// of one hash: each encrypted value is decrypted with the keys of the spins
// the file asks for and encrypted with those of one spin, same length.
void respin_agile(std::vector<char>& b, std::size_t spins_at)
{
    using jet::detail::office::final_key;
    using jet::detail::office::iterated_hash;
    using hash = jet::detail::crypto::hash_algorithm;
    // A view into b, not a copy: b must not be resized while it is in use. The edits below keep
    // each value's length, so positions found later still hold.
    const std::string_view page0(b.data(), 4096);
    // The trailing space keeps this from matching the attribute encryptedKeyValue. If the element
    // is not there, the position is npos and the first attribute_at throws.
    const std::size_t encryptor = page0.find("encryptedKey ", 0);
    const auto decoded = [&](std::pair<std::size_t, std::size_t> r, std::size_t size) {
        // EVP_DecodeBlock writes three bytes for each four characters and turns the = padding into
        // zero bytes, so the text's length is room enough and the true size must be cut to
        // afterwards. A 16-byte salt is 24 characters, which decode to 18 bytes, the last two of
        // them padding.
        std::vector<std::uint8_t> out(r.second);
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b.data() + r.first), static_cast<int>(r.second));
        out.resize(size);
        return out;
    };
    // The one salt serves twice: it goes into the password hash and is the initialisation vector
    // for each of the three values.
    const auto salt = decoded(attribute_at(page0, encryptor, "saltValue"), 16);
    const std::string pw_utf8 = "password";
    jet::detail::crypto::key_bytes pw;
    jet::detail::office::password_bytes(pw_utf8, pw);
    // The count must be the one the file asks for. The caller guarantees that by calling only when
    // it has found spinCount="100000" in page 0.
    const auto many = iterated_hash(hash::sha512, salt, pw, 100000);
    const auto one = iterated_hash(hash::sha512, salt, pw, 1);
    // size is the value's length once decoded, and block goes into final_key so that each value
    // gets a key of its own. The sizes are multiples of AES's 16-byte block, which lets CBC run
    // without padding.
    const struct {
        const char* name;
        std::size_t size;
        std::array<std::uint8_t, 8> block;
    } values[] = {
        {"encryptedVerifierHashInput", 16, {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}},
        {"encryptedVerifierHashValue", 64, {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e}},
        {"encryptedKeyValue", 32, {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}},
    };
    for (const auto& v : values) {
        const auto range = attribute_at(page0, encryptor, v.name);
        auto data = decoded(range, v.size);
        jet::detail::crypto::aes_cbc_decryptor aes;
        // data is decrypted in place with the key of many spins; below it is encrypted again, with
        // the same block and salt but the key of one spin.
        aes.decrypt(final_key(hash::sha512, many, v.block, 32), salt, data);
        const auto key = final_key(hash::sha512, one, v.block, 32);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), salt.data());
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        // Output may overwrite input here, as both pointers are the same. Since data is whole
        // blocks and padding is off, this call writes all of it and nothing is left for a final
        // call.
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        // EVP_EncodeBlock ends its text with a NUL, hence the extra byte; the copy below takes
        // range.second characters and so leaves the NUL out.
        std::vector<unsigned char> text(range.second + 1);
        EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size()));
        std::copy_n(text.begin(), range.second, b.begin() + static_cast<std::ptrdiff_t>(range.first));
    }
    const std::string_view spins = "spinCount=\"100000\"";
    std::string single = "spinCount=\"1\"";
    // spinCount="100000" has 18 characters and spinCount="1" has 13, so five spaces follow the
    // closing quote. XML allows them between attributes, and nothing after them moves.
    single.append(spins.size() - single.size(), ' ');
    std::copy(single.begin(), single.end(), b.begin() + static_cast<std::ptrdiff_t>(spins_at));
}

// Encrypted ACE files: the first pages of the file that Access encrypted
// with CryptoAPI RC4 (a test fixture), which the fuzzer reads with its
// password, and of the agile one made over for a single spin: a hundred
// thousand would make each run of that seed cost a tenth of a second. A
// copy that only says one spin leads to the "wrong password" path at once.
void write_encrypted_seeds(const std::filesystem::path& dir)
{
    const std::filesystem::path fixtures = VORLANK_REALDATA_DIR;
    constexpr std::size_t ps = 4096;
    for (const char* name : {"encryption-data-office-agile-4.2", "encryption-data-office-agile-4.4"}) {
        std::ifstream in(fixtures / (std::string(name) + ".accdb"), std::ios::binary);
        std::vector<char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that can't be opened reads as empty, so this one test catches both an absent
        // fixture and a short one. It ends the whole function, not just this name, and main still
        // returns 0.
        if (b.size() < 24 * ps) {
            std::fprintf(stderr, "fuzz_seeds: %s is missing; no encrypted seeds\n", name);
            return;
        }
        b.resize(24 * ps);
        const std::string_view spins = "spinCount=\"100000\"";
        const std::size_t at = std::string_view(b.data(), ps).find(spins);
        // No spin count in page 0 means the RC4 file: its first 24 pages are written as they are,
        // under its own name.
        if (at == std::string_view::npos) {
            std::ofstream(dir / (std::string(name) + ".accdb"), std::ios::binary)
                .write(b.data(), static_cast<std::streamsize>(b.size()));
            continue;
        }
        // Only the count changed (same length, so the descriptor's length
        // stays right): the password no longer opens it.
        std::vector<char> wrong(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(3 * ps));
        std::string one = "spinCount=\"1\"";
        one.append(spins.size() - one.size(), ' ');
        std::copy(one.begin(), one.end(), wrong.begin() + static_cast<std::ptrdiff_t>(at));
        std::ofstream(dir / (std::string(name) + "-one-spin-wrong.accdb"), std::ios::binary)
            .write(wrong.data(), static_cast<std::streamsize>(wrong.size()));
        // This changes b itself, so it has to come after the copy for the wrong-password seed was
        // taken.
        respin_agile(b, at);
        std::ofstream(dir / (std::string(name) + "-one-spin.accdb"), std::ios::binary)
            .write(b.data(), static_cast<std::streamsize>(b.size()));
    }
}

// A table of every column type the writer makes, with values in each of
// the forms it stores them: NULL, short and long values, text that the
// compressed form holds as one-byte runs, as UCS-2 runs and as both,
// surrogate pairs, and long values inline, on one page and on a chain.
void write_every_type(const std::filesystem::path& path, jet::file_format format)
{
    const bool jet3 = format == jet::file_format::jet3;
    jet::table_def t{"every_type",
                     {{"b", column_type::boolean},
                      {"y", column_type::byte},
                      {"i", column_type::integer},
                      {"l", column_type::long_integer},
                      {"c", column_type::currency},
                      {"s", column_type::single_float},
                      {"d", column_type::double_float},
                      {"t", column_type::date_time},
                      {"x", column_type::text, 255},
                      {"bin", column_type::binary, 100},
                      {"m", column_type::memo},
                      {"o", column_type::ole},
                      {"g", column_type::replication_id}}};
    // Decimal goes last, so that the row loop can append its cell under the same test and cells
    // stay in column order.
    if (!jet3)
        t.columns.push_back({"n", column_type::decimal, 0, 18, 4});
    // UTF-8 of U+4E2D and of U+1F600.
    const std::string cjk = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x98\x80";
    const auto repeat = [](const std::string& piece, std::size_t n) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k)
            out += piece;
        return out;
    };
    // The last text fills the column's 255 characters exactly.
    std::vector<std::string> texts = {"", "plain ascii", "caf\xC3\xA9 cr\xC3\xA8me", std::string(255, 'a')};
    // 5000 and 20000 characters can't fit on one page, 4096 bytes in Jet 4 and 2048 in Jet 3, even
    // at one byte each.
    std::vector<std::string> memos = {"", "short memo", std::string(1500, 'm'), std::string(5000, 'n'),
                                      std::string(20000, 'o')};
    if (!jet3) {
        // The column's limit counts characters, not UTF-8 bytes: 255 of the three-byte character
        // are 765 bytes here and 510 as UCS-2.
        texts.insert(texts.end(), {repeat(cjk, 3), "abcd" + repeat(cjk, 28), "a" + cjk + "b" + cjk + "c",
                                   "x" + repeat(cjk, 20) + "yy" + repeat(cjk, 9) + "z", emoji + " smile " + emoji,
                                   repeat("\xD0\x96", 100), repeat(cjk, 255)});
        memos.insert(memos.end(), {repeat(cjk, 900), repeat(cjk, 1100), "mixed " + repeat(cjk + "ab", 400)});
    }
    std::vector<std::vector<cell>> rows;
    // Row 0 is all NULL and uses no text or memo. The extra rows let r reach the longer list's
    // size n, where r % n is 0, so its empty first entry is stored too. For Jet 4 that is 11
    // texts, 8 memos and 13 rows.
    for (std::size_t r = 0; r < std::max(texts.size(), memos.size()) + 2; ++r) {
        const auto i = static_cast<std::int64_t>(r);
        std::vector<cell> row;
        if (r == 0) {
            row.assign(t.columns.size(), cell{});
        } else {
            const std::string guid(16, static_cast<char>(r));
            // The formulas must stay within each column's range if rows are added. r ends at 12
            // now, so Integer reaches 12000, but would pass 32767 at r = 33. The binary's length
            // is taken modulo 101 to stay within its 100 bytes. Dates are days counted from the
            // end of 1899: 36526.5 is noon on 1 January 2000. Each third OLE value has 9000 bytes,
            // more than a page.
            row = {i % 2,
                   i * 37 % 256,
                   (i % 2 ? -1 : 1) * i * 1000,
                   i * 100003 - 50000,
                   i * 123456789,
                   0.25 * static_cast<double>(i) - 1.0,
                   1.0 / static_cast<double>(i + 3),
                   36526.5 + static_cast<double>(i) * 1000.125,
                   cell{texts[r % texts.size()]},
                   cell{std::string(r * 7 % 101, static_cast<char>(r))},
                   cell{memos[r % memos.size()]},
                   cell{std::string(r % 3 == 0 ? 9000 : r * 11, static_cast<char>(0xA0 + r))},
                   cell{guid}};
            // An odd r gives a negative number, and r itself supplies the digits after the point:
            // r = 3 makes -296295.3.
            if (!jet3)
                row.push_back(cell{std::string(r % 2 ? "-" : "") + std::to_string(i * 98765) + "." + std::to_string(r % 10000)});
        }
        rows.push_back(std::move(row));
    }
    jet::create_options options;
    options.format = format;
    write(path, {t}, {rows}, options);
}

// Saved queries of each kind: a table, and MSysQueries' rows as Access
// writes them (start, kind, flags, inputs, columns, joins, clauses, end).
void write_queries(const std::filesystem::path& path)
{
    jet::create_options options;
    options.overwrite = true;
    // The writer is used directly, not through write, because the rows of MSysQueries need the id
    // that add_query returns.
    jet::database_writer w(path, options);
    const std::size_t orders = w.add_table({"Orders", {{"Id", column_type::long_integer}, {"Who", column_type::text}}});
    const std::size_t rows = w.add_table(
        {"MSysQueries",
         {{"ObjectId", column_type::long_integer}, {"Attribute", column_type::byte}, {"Order", column_type::binary},
          {"Name1", column_type::text}, {"Name2", column_type::text}, {"Expression", column_type::memo},
          {"Flag", column_type::integer}, {"LvExtra", column_type::long_integer}}});
    w.add_row(orders, std::vector<cell>{std::int64_t{1}, std::string("Ann")});
    // One row of MSysQueries without the cells that are the same for all. A null pointer is stored
    // as NULL; flag is a cell because NULL and 0 are different values there.
    struct row {
        std::int64_t attribute;
        const char* name1;
        const char* name2;
        const char* expression;
        cell flag;
    };
    // Registers the query, then stores its parts between a start row (attribute 0) and an end row
    // (255). The id in ObjectId ties the rows to their query. parts is taken by value since it is
    // added to here.
    const auto query = [&](const char* name, std::uint32_t flags, std::vector<row> parts) {
        const std::int32_t id = w.add_query(name, flags);
        parts.insert(parts.begin(), row{0, nullptr, nullptr, nullptr, std::int64_t{0}});
        parts.push_back(row{255, nullptr, nullptr, nullptr, cell{}});
        const auto text = [](const char* t) { return t ? cell{std::string(t)} : cell{}; };
        for (const row& r : parts)
            w.add_row(rows, std::vector<cell>{std::int64_t{id}, r.attribute, cell{}, text(r.name1), text(r.name2),
                                              text(r.expression), r.flag, cell{}});
    };
    // Orders is an input twice, the second time as o2, so the join is of the table with itself and
    // its row names both sides.
    query("Joined", 0x00,
          {{3, "5", nullptr, nullptr, std::int64_t{0x12}}, {5, "Orders", nullptr, nullptr, cell{}},
           {5, "Orders", "o2", nullptr, cell{}}, {6, "Label", nullptr, "IIf([Who] Like \"A*\",[Who] & \"!\",Null)",
                                                  std::int64_t{0}},
           {7, "Orders", "o2", "Orders.Id = o2.Id", std::int64_t{2}}, {8, nullptr, nullptr, "Orders.Id>#1/2/2003#", cell{}},
           {11, "D", nullptr, "Orders.Id", cell{}}});
    // A union's inputs hold a whole SELECT in Expression, with no table in Name1.
    query("Union", 0x80,
          {{3, nullptr, nullptr, nullptr, std::int64_t{2}}, {5, nullptr, "X7YZ_____1", "SELECT Id FROM Orders", cell{}},
           {5, nullptr, "X7YZ_____2", "SELECT Id FROM Orders", cell{}}});
    // Orders.Id appears both as a column and in the grouping row, each with flag 2.
    query("Crosstab", 0x10,
          {{1, nullptr, nullptr, nullptr, std::int64_t{6}}, {5, "Orders", nullptr, nullptr, cell{}},
           {6, nullptr, nullptr, "Count(*)", std::int64_t{0}}, {6, nullptr, nullptr, "Orders.Who", std::int64_t{1}},
           {6, nullptr, nullptr, "Orders.Id", std::int64_t{2}}, {9, nullptr, nullptr, "Orders.Id", std::int64_t{2}}});
    // For an update the column row has its target in Name2 and the new value in Expression; here
    // that value is the parameter declared by the row of attribute 2.
    query("Update", 0x30,
          {{2, "Name", nullptr, nullptr, std::int64_t{10}}, {5, "Orders", nullptr, nullptr, cell{}},
           {6, nullptr, "Orders.Who", "[Name]", std::int64_t{0}}});
    w.finish();
}

} // namespace

// Returns 2 for a wrong call, 1 when making a seed throws and 0 otherwise. Seeds finished before
// an exception stay in the directory; those after it are not made.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    try {
        // add_overflow_row looks this table up by the name T_MSG, so the two must change together.
        const jet::table_def msg{"T_MSG",
                                 {{"id", column_type::long_integer, 0},
                                  {"num", column_type::long_integer, 0},
                                  {"msg", column_type::text, 255}}};
        std::vector<std::vector<cell>> msg_rows;
        // Multiples of 5 have a NULL text, other multiples of 3 a Chinese one and the rest ASCII:
        // 5 is NULL, 6 is Chinese, 7 is "hello 7". Several seeds below take the first few of these
        // rows.
        for (std::int64_t i = 0; i < 40; ++i)
            msg_rows.push_back({i, i * 7, i % 5 == 0 ? cell{} : cell{std::string(i % 3 ? "hello " : "数据库 ") + std::to_string(i)}});
        write(dir / "msg.mdb", {msg}, {msg_rows});
        write_queries(dir / "queries.mdb");
        std::vector<std::vector<cell>> more_rows;
        // Enough rows for the two data pages add_overflow_row needs: two 4-byte numbers, at least
        // 5 bytes of text and a 2-byte entry make 15 bytes a row, or 4500 for 300 rows, more than
        // a page of 4096.
        for (std::int64_t i = 0; i < 300; ++i)
            more_rows.push_back({i, i, cell{std::string("row ") + std::to_string(i)}});
        write(dir / "overflow.mdb", {msg}, {more_rows});
        write_every_type(dir / "every_type.mdb", jet::file_format::jet4);
        write_every_type(dir / "every_type_jet3.mdb", jet::file_format::jet3);
        add_overflow_row(dir / "overflow.mdb", dir / "overflow.mdb");

        jet::create_options protect;
        protect.password = "fuzz";
        // The outer braces list the tables and the inner pair is an iterator range: the first five
        // rows for T_MSG.
        write(dir / "password.mdb", {msg}, {{msg_rows.begin(), msg_rows.begin() + 5}}, protect);

        const jet::table_def all{"all_types",
                                 {{"b", column_type::boolean, 0},
                                  {"y", column_type::byte, 0},
                                  {"i", column_type::integer, 0},
                                  {"l", column_type::long_integer, 0},
                                  {"c", column_type::currency, 0},
                                  {"s", column_type::single_float, 0},
                                  {"d", column_type::double_float, 0},
                                  {"t", column_type::date_time, 0},
                                  {"x", column_type::text, 50},
                                  {"m", column_type::memo, 0}}};
        std::vector<std::vector<cell>> all_rows;
        // The memo grows by 1500 characters a row, from an empty one, which is not NULL, to 7500;
        // row 3 has the NULL text.
        for (std::int64_t i = 0; i < 6; ++i)
            all_rows.push_back({i % 2, i, -i, i * 100000, i * 12345, 0.5 * static_cast<double>(i),
                                1.0 / static_cast<double>(i + 1), 40000.25 + static_cast<double>(i),
                                i == 3 ? cell{} : cell{std::string("x") + std::to_string(i)},
                                cell{std::string(static_cast<std::size_t>(i) * 1500, static_cast<char>('a' + i))}});
        write(dir / "types.mdb", {all, msg}, {all_rows, {msg_rows.begin(), msg_rows.begin() + 3}});

        // ACE files: Jet 4's layout under another header, with a Large Number.
        jet::create_options ace;
        ace.format = jet::file_format::ace16;
        jet::table_def big{"big", {{"id", column_type::long_integer, 0}, {"n", column_type::big_int, 0},
                                   {"m", column_type::memo, 0}}};
        std::vector<std::vector<cell>> big_rows;
        // i must stay below 10: the square is about 1.0e18, so i = 9 gives about 9.0e18, just
        // under the signed 64-bit limit of about 9.22e18, and 10 would overflow.
        for (std::int64_t i = 0; i < 10; ++i)
            big_rows.push_back({i, i == 4 ? cell{} : cell{i * 1000000007LL * 1000000007LL},
                                cell{std::string(static_cast<std::size_t>(i) * 900, 'a')}});
        write(dir / "ace.accdb", {big, msg}, {big_rows, {msg_rows.begin(), msg_rows.begin() + 4}}, ace);

        jet::create_options keyed;
        keyed.database_key = 0x2468ACE1u;
        write(dir / "keyed.mdb", {msg}, {{msg_rows.begin(), msg_rows.begin() + 8}}, keyed);

        jet::table_def wide{"wide", {}};
        // The names alone come to 1880 characters, 3760 bytes as UCS-2, so with an entry for each
        // column the table's definition outgrows one 4096-byte page.
        for (int c = 0; c < 90; ++c)
            wide.columns.push_back({"a long column name " + std::to_string(c),
                                    c % 2 ? column_type::long_integer : column_type::text, 20});
        std::vector<cell> wide_row;
        for (int c = 0; c < 90; ++c)
            wide_row.push_back(c % 2 ? cell{std::int64_t{c}} : cell{std::string(static_cast<std::size_t>(c % 7), 'w')});
        write(dir / "wide.mdb", {wide}, {{wide_row, wide_row}});

        // Jet 3 text is in a code page: no CJK.
        std::vector<std::vector<cell>> latin_rows;
        // The longest text, at i = 11, is 5 + 220 = 225 characters, within the column's 255; i =
        // 13 would pass it.
        for (std::int64_t i = 0; i < 12; ++i)
            latin_rows.push_back({i, i * 3, i % 4 == 0 ? cell{} : cell{"caf\xC3\xA9 " + std::string(static_cast<std::size_t>(i) * 20, 'x')}});
        jet::table_def old_memo{"memo", {{"id", column_type::long_integer, 0}, {"m", column_type::memo, 0}}};
        jet::create_options old;
        old.format = jet::file_format::jet3;
        // Jet 3 pages are 2048 bytes, so the memo of 3000 characters needs more than one, while
        // the other is short.
        write(dir / "jet3.mdb", {msg, old_memo},
              {latin_rows, {{cell{std::int64_t{1}}, cell{std::string(3000, 'j')}}, {cell{std::int64_t{2}}, cell{std::string("short")}}}},
              old);
        write_encrypted_seeds(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
