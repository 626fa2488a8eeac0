#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace kelvanto {

// Thrown to a stage whose neighbour gave up: that stage stops too.
struct HandoffStopped {};

// A few batches going round between threads: one fills a spare batch while another (or several)
// works through the ones before. Taking every spare back waits until none is being worked on.
template <typename Item, std::size_t PoolSize = 4>
class BatchHandoff {
public:
    BatchHandoff() {
        for (Item& item : m_pool) m_spare.push_back(&item);
    }

    // An empty batch to fill; throws HandoffStopped once the other side has stopped.
    Item* spare() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || !m_spare.empty(); });
        if (m_stopped) throw HandoffStopped();
        Item* item = m_spare.back();
        m_spare.pop_back();
        item->reset();
        return item;
    }
    void push(Item* item) {
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(item);
        }
        m_changed.notify_all();
    }
    // The next filled batch, in order.
    Item* pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || !m_full.empty(); });
        if (m_stopped) throw HandoffStopped();
        Item* item = m_full.front();
        m_full.pop_front();
        return item;
    }
    void recycle(Item* item) {
        {
            const std::lock_guard lock(m_mutex);
            m_spare.push_back(item);
        }
        m_changed.notify_all();
    }
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

private:
    std::array<Item, PoolSize> m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Item*> m_spare;
    std::deque<Item*> m_full;
    bool m_stopped = false;
};

}  // namespace kelvanto
