#include "read/scan.h"

#include "read/cursor.h"

#include "jet/processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <span>
#include <thread>
#include <vector>

namespace jet::detail {

using namespace reading;

namespace {

struct batch_slot {
    row_batch rows;
    std::exception_ptr error;   // what ended the batch early
    std::uint64_t spent = 0;    // bytes of long values and overflow rows it handed out
    std::uint64_t rows_read = 0;  // rows it holds, before the consumer works on them
    bool overspent = false;
    std::atomic<std::uint32_t> ready{0};  // 1: decoded, the calling thread's to hand over
};

struct scan_plan {
    const std::shared_ptr<void>& keep_alive;
    const std::shared_ptr<const table_definition>& def;
    std::vector<std::uint32_t> pages;
    std::size_t per_batch = 32;

    std::size_t batches() const { return (pages.size() + per_batch - 1) / per_batch; }
    std::span<const std::uint32_t> pages_of(std::size_t k) const
    {
        const std::size_t first = k * per_batch;
        return std::span<const std::uint32_t>(pages).subspan(first, std::min(per_batch, pages.size() - first));
    }

    void decode(page_source& src, std::size_t k, std::uint64_t spent_before, batch_slot& slot,
                batch_consumer& consumer, std::size_t slot_index) const
    {
        slot.error = nullptr;
        slot.overspent = false;
        slot.spent = 0;
        slot.rows_read = 0;
        try {
            cursor_impl cursor(keep_alive, src, def, pages_of(k), spent_before);
            try {
                cursor.read_all(slot.rows);
            } catch (...) {
                slot.error = std::current_exception();
                slot.overspent = cursor.overspent();
            }
            slot.spent = cursor.spent() - spent_before;
            slot.rows_read = slot.rows.row_count();
        } catch (...) {
            slot.rows.reset(&def->columns);
            slot.error = std::current_exception();
        }
        // The rows before a damaged one are the consumer's all the same.
        try {
            consumer.work(slot.rows, slot_index);
        } catch (...) {
            slot.error = std::current_exception();
        }
    }
};

// The workers and what they share; the destructor stops and joins them
// whichever way the scan ends. A batch is taken only once its slot is free,
// so that no batch waits on a sleeping worker: a thread that sleeps may take
// milliseconds to run again once woken. The calling thread, while the batch
// it hands over next is not ready, decodes one of the next few itself.
class crew {
public:
    crew(const scan_plan& plan, const page_source& src, batch_consumer& consumer, unsigned workers, std::size_t slots)
        : plan_(plan), consumer_(consumer), slots_(slots), total_(plan.batches())
    {
        workers_.reserve(workers);
        for (unsigned t = 0; t < workers; ++t)
            workers_.emplace_back([this, source = std::shared_ptr<page_source>(src.share())] { run(*source); });
    }
    ~crew()
    {
        stop_.store(true);
        handed_.store(std::numeric_limits<std::uint32_t>::max());
        handed_.notify_all();
        for (auto& w : workers_)
            w.join();
    }
    crew(const crew&) = delete;
    crew& operator=(const crew&) = delete;

    // Waits for batch k, helping with the ones just after it meanwhile:
    // with half the slots still free, the workers never wait for this one.
    batch_slot& await(std::size_t k, page_source& src)
    {
        batch_slot& slot = slots_[k % slots_.size()];
        while (slot.ready.load(std::memory_order_acquire) == 0) {
            std::size_t j = next_.load();
            if (j < total_ && j < k + slots_.size() / 2 && next_.compare_exchange_strong(j, j + 1)) {
                decode(src, j);
                continue;
            }
            slot.ready.wait(0, std::memory_order_acquire);
        }
        return slot;
    }

    // Batch k has been handed over; its slot may take the one a round on.
    void release(std::size_t k)
    {
        slots_[k % slots_.size()].ready.store(0, std::memory_order_relaxed);
        handed_.store(static_cast<std::uint32_t>(k + 1), std::memory_order_release);
        handed_.notify_one();
    }

private:
    void decode(page_source& src, std::size_t k)
    {
        batch_slot& slot = slots_[k % slots_.size()];
        plan_.decode(src, k, 0, slot, consumer_, k % slots_.size());
        slot.ready.store(1, std::memory_order_release);
        slot.ready.notify_one();
    }

    void run(page_source& src)
    {
        for (;;) {
            const std::uint32_t handed = handed_.load(std::memory_order_acquire);
            if (stop_.load())
                return;
            std::size_t k = next_.load();
            if (k >= total_)
                return;
            if (k >= handed + slots_.size()) {
                handed_.wait(handed, std::memory_order_acquire);
                continue;
            }
            if (next_.compare_exchange_weak(k, k + 1))
                decode(src, k);
        }
    }

    const scan_plan& plan_;
    batch_consumer& consumer_;
    std::vector<batch_slot> slots_;
    const std::size_t total_;
    std::atomic<std::size_t> next_{0};       // the next batch to decode
    std::atomic<std::uint32_t> handed_{0};   // batches handed over
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

} // namespace

void scan_table(const std::shared_ptr<void>& keep_alive, page_source& src,
                const std::shared_ptr<const table_definition>& def, batch_consumer& consumer,
                const scan_options& options)
{
    scan_plan plan{keep_alive, def, {}, 1};
    // The usage map first, whole: a few bytes a page. Damage in it comes
    // after the rows of the pages it did name, as it does for a cursor.
    std::exception_ptr map_error;
    try {
        usage_map_walk walk(src, def->usage_map, def->tdef_page);
        std::uint32_t p;
        while (walk.next(p))
            plan.pages.push_back(p);
    } catch (...) {
        map_error = std::current_exception();
    }

    unsigned threads = options.threads ? options.threads : available_processors();
    plan.per_batch = options.pages_per_batch
        ? options.pages_per_batch
        : std::clamp<std::size_t>(plan.pages.size() / (4 * static_cast<std::size_t>(threads)), 1, 32);
    const std::size_t total = plan.batches();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, total));
    // Each batch holds no more than the bytes of the file, so that a table of
    // rows sharing their long values cannot make a batch huge; the true
    // count runs over all batches, in order, here.
    const std::uint64_t limit = static_cast<std::uint64_t>(src.page_count()) * src.page_size();
    std::uint64_t spent = 0;
    std::uint64_t rows = 0;

    if (threads <= 1) {
        consumer.begin(1);
        batch_slot slot;
        for (std::size_t k = 0; k < total; ++k) {
            plan.decode(src, k, spent, slot, consumer, 0);
            spent += slot.spent;
            rows += slot.rows_read;
            consumer.done(slot.rows, 0);
            if (slot.error)
                std::rethrow_exception(slot.error);
        }
    } else {
        const std::size_t slots = 2 * static_cast<std::size_t>(threads);
        consumer.begin(slots);
        crew workers(plan, src, consumer, threads - 1, slots);
        for (std::size_t k = 0; k < total; ++k) {
            batch_slot& slot = workers.await(k, src);
            // A worker counted from nothing; where the count before it
            // matters, this batch is read again knowing it.
            if (spent > 0 && (slot.overspent || slot.spent > limit - std::min(limit, spent)))
                plan.decode(src, k, spent, slot, consumer, k % slots);
            spent += slot.spent;
            rows += slot.rows_read;
            consumer.done(slot.rows, k % slots);
            if (slot.error)
                std::rethrow_exception(slot.error);
            workers.release(k);
        }
    }
    if (map_error)
        std::rethrow_exception(map_error);
    check_row_count(src, *def, rows);
}

} // namespace jet::detail
