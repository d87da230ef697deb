#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace HX {

/// A size-bounded, least-recently-used cache of values loaded on demand.
///
/// `fetch` returns the cached value of a key or loads it with the subclass's `load`. Every
/// entry carries the size `load` reported; after each access the entries are walked from the
/// most recently used, and everything after the first entry that takes the running total over
/// the capacity is dropped. That entry itself stays, so a single entry larger than the
/// capacity is still cached (alone), and the total may exceed the capacity by less than the
/// size of the last entry kept.
///
/// Thread-safe: `fetch` may be called from several threads. Loading runs without any lock,
/// so a slow load never blocks hits of other keys; two threads that miss the same key both
/// load it and the later store wins. A failed load is not cached, so the next fetch retries.
///
/// K must be hashable and comparable; V is a cheap-to-copy handle (a shared pointer); S is an
/// unsigned size type.
template <typename K, typename V, typename S>
class TLRUCache {
public:
    /// 256 MiB.
    static constexpr S kDefaultCapacity = S(0x10000000);

    TLRUCache() : m_entries(16) { m_entries.max_load_factor(1.0f); }
    TLRUCache(const TLRUCache&) = delete;
    TLRUCache& operator=(const TLRUCache&) = delete;
    virtual ~TLRUCache() = default;

    /// The value of `key`, loaded on a miss; an empty value when it cannot be loaded.
    V fetch(const K& key);

    /// Moves a cached `key` to the front of the recency order and evicts what no longer fits;
    /// a key that is not cached is ignored, so the order only ever lists cached keys.
    void touch(const K& key);
    /// Drops the least recently used entries that no longer fit in the capacity.
    void evict();

    /// Sets the capacity and evicts what no longer fits.
    void setCapacity(S capacity);
    S capacity() const;
    /// The summed sizes of the entries kept by the last eviction.
    S totalSize() const;
    /// Whether `key` is cached.
    bool contains(const K& key) const;
    /// The cached keys, most recently used first.
    std::vector<K> recencyOrder() const;

protected:
    /// Loads the value of `key`. Sets `loaded` to whether it could be loaded and `size` to the
    /// size it accounts for; the value is ignored when `loaded` is false. Called without any
    /// lock held, possibly from several threads at once.
    virtual V load(const K& key, bool& loaded, S& size) = 0;

private:
    struct Entry {
        V value;
        S size;
    };

    void touchLocked(const K& key);
    void evictLocked();

    // One lock guards the map, the recency list and the sizes together: eviction only ever
    // runs inside an access, so a second lock for it would never be contended.
    mutable std::mutex m_mutex;
    std::unordered_map<K, Entry> m_entries;
    std::list<K> m_recency;
    S m_totalSize = 0;
    S m_capacity = kDefaultCapacity;
};

template <typename K, typename V, typename S>
V TLRUCache<K, V, S>::fetch(const K& key) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            V value = found->second.value;
            touchLocked(key);
            return value;
        }
    }

    bool loaded = false;
    S size = 0;
    V value = load(key, loaded, size);
    if (!loaded) {
        return V();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[key] = Entry{value, size};
    touchLocked(key);
    return value;
}

template <typename K, typename V, typename S>
void TLRUCache<K, V, S>::touch(const K& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.count(key) != 0) {
        touchLocked(key);
    }
}

template <typename K, typename V, typename S>
void TLRUCache<K, V, S>::evict() {
    std::lock_guard<std::mutex> lock(m_mutex);
    evictLocked();
}

template <typename K, typename V, typename S>
void TLRUCache<K, V, S>::setCapacity(S capacity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity = capacity;
    if (m_capacity < m_totalSize) {
        evictLocked();
    }
}

template <typename K, typename V, typename S>
S TLRUCache<K, V, S>::capacity() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

template <typename K, typename V, typename S>
S TLRUCache<K, V, S>::totalSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalSize;
}

template <typename K, typename V, typename S>
bool TLRUCache<K, V, S>::contains(const K& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.count(key) != 0;
}

template <typename K, typename V, typename S>
std::vector<K> TLRUCache<K, V, S>::recencyOrder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<K>(m_recency.begin(), m_recency.end());
}

template <typename K, typename V, typename S>
void TLRUCache<K, V, S>::touchLocked(const K& key) {
    const auto listed = std::find(m_recency.begin(), m_recency.end(), key);
    if (listed != m_recency.end()) {
        m_recency.splice(m_recency.begin(), m_recency, listed);
    } else {
        m_recency.push_front(key);
    }
    evictLocked();
}

template <typename K, typename V, typename S>
void TLRUCache<K, V, S>::evictLocked() {
    S sum = 0;
    auto kept = m_recency.begin();
    while (kept != m_recency.end()) {
        const S size = m_entries.at(*kept).size;
        // Saturate instead of wrapping, so huge sizes can never make the sum look small.
        sum = size > S(~S(0)) - sum ? S(~S(0)) : S(sum + size);
        ++kept;
        if (sum > m_capacity) {
            break;
        }
    }
    for (auto dropped = kept; dropped != m_recency.end(); ++dropped) {
        m_entries.erase(*dropped);
    }
    m_recency.erase(kept, m_recency.end());
    m_totalSize = sum;
}

}  // namespace HX
