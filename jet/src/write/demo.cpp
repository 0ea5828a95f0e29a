/*
 * Writes a demo database with one table, T_MSG, whose rows depend only on the row count and the
 * seed. A count of zero stores the fixed message set once, in order; other counts pick messages
 * from it at random. One row buffer is refilled and handed to the writer on each pass.
 */
#include "jet/demo.h"

#include "jet/writer.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

namespace {

// Fixed generator so that a seed gives the same rows everywhere.
struct splitmix64 {
    std::uint64_t state;
    std::uint64_t next()
    {
        // The sums and products wrap modulo 2^64, which the sequence relies on.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

constexpr std::array<std::string_view, 24> messages = {
    "数据库连接成功",
    "Hello from Access 2003",
    "欢迎使用本系统",
    "Connection established",
    "正在读取数据，请稍候",
    "Reading table T_MSG",
    "查询完成，共找到 3 条记录",
    "Query finished: 3 records found",
    "用户名或密码错误",
    "Invalid user name or password",
    "",
    "今天天气很好，适合出去走走",
    "The quick brown fox jumps over the lazy dog",
    "保存成功！",
    "Saved successfully!",
    "网络连接已断开，正在重试……",
    "Network lost, retrying...",
    "中文 and English mixed: 你好, world",
    "订单 #1024 已发货",
    "Order #1024 has shipped",
    "系统将在 5 分钟后维护",
    "Maintenance in 5 minutes, \"please\" save your work",
    "谢谢，再见",
    "Goodbye, and thanks for all the fish",
};

} // namespace

void write_demo_database(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed,
                         const create_options& options)
{
    database_writer writer(path, options);
    const std::size_t table = writer.add_table(table_def{
        "T_MSG",
        {column_def{"id", column_type::long_integer}, column_def{"num", column_type::long_integer},
         column_def{"msg", column_type::text, 255}}});
    splitmix64 random{seed};
    std::vector<cell> row{std::int64_t{0}, std::int64_t{0}, std::string()};
    const bool fixed_set = rows == 0;
    const std::size_t count = fixed_set ? messages.size() : rows;
    // Ids run from 1 to count in a long_integer column, so the last must fit a signed 32-bit
    // number.
    if (count > 0x7FFFFFFF)
        throw error(path.string() + ": at most 2147483647 demo rows can be written");
    for (std::size_t i = 0; i < count; ++i) {
        // One draw serves the whole row: its remainder gives num and its upper 32 bits pick the
        // message. The fixed set draws too, for num.
        const std::uint64_t r = random.next();
        row[0] = static_cast<std::int64_t>(i + 1);
        row[1] = static_cast<std::int64_t>(r % 100000);
        auto& msg = std::get<std::string>(row[2]);
        if (fixed_set) {
            msg.assign(messages[i]);
        } else {
            // A message of the set, numbered, so that rows differ.
            msg.assign(messages[(r >> 32) % messages.size()]);
            // An empty message becomes the bare number, so row 7 holds "7" and not " #7".
            if (!msg.empty())
                msg += " #";
            msg += std::to_string(i + 1);
        }
        writer.add_row(table, row);
    }
    writer.finish();
}

} // namespace jet
