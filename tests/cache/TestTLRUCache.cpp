/*
 * Tests TLRUCache through TableCache, whose load answers from a fixed table of sizes and counts
 * every call. The tests cover which entries are evicted once the total passes the capacity,
 * loading only on misses, failed loads that are never kept, touch and lowering the capacity, and
 * whether the bookkeeping stays consistent after many threads fetch at once.
 */
#include "cache/TLRUCache.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Value = std::shared_ptr<const std::string>;

// A cache whose values are their keys and whose sizes come from a table; keys missing from the
// table fail to load. Counts every load.
class TableCache : public HX::TLRUCache<std::string, Value, std::uint64_t> {
public:
    explicit TableCache(std::map<std::string, std::uint64_t> sizes) : m_sizes(std::move(sizes)) {}

    int loads() const { return m_loads; }

protected:
    // Counts the call and, for an unknown key, sets loaded to false and returns null without
    // setting size. For a known key it reports the table's size and returns a new string equal to
    // the key.
    Value load(const std::string& key, bool& loaded, std::uint64_t& size) override {
        ++m_loads;
        const auto found = m_sizes.find(key);
        loaded = found != m_sizes.end();
        if (!loaded) {
            return nullptr;
        }
        size = found->second;
        return std::make_shared<const std::string>(key);
    }

private:
    const std::map<std::string, std::uint64_t> m_sizes;
    // The counter is atomic because load runs on several threads in the concurrent test.
    std::atomic<int> m_loads{0};
};

struct EvictionCase {
    const char* what;
    std::uint64_t capacity;
    std::vector<std::string> fetches;  // in call order
    std::vector<std::string> kept;     // most recently used first
    std::uint64_t totalSize;
};

TEST(TLRUCache, EvictsWhatFollowsTheEntryThatCrossesTheCapacity) {
    // Sizes are in the key's name, so each case reads at a glance.
    const std::map<std::string, std::uint64_t> sizes = {{"a60", 60}, {"b60", 60},     {"c60", 60},
                                                        {"d50", 50}, {"e30", 30},     {"f10", 10},
                                                        {"g10", 10}, {"big500", 500}, {"zero0", 0}};
    // Eviction walks from the most recent entry, keeping a running total. The first entry whose
    // total exceeds the capacity stays, and everything older goes. In the first case a60 makes 60,
    // d50 makes 110, which crosses 100 and stays, and e30 is evicted, leaving 110. With capacity
    // 0, zero0 brings the total only to 0, which does not cross, so f10 crosses and stays.
    const std::vector<EvictionCase> cases = {
        {"the entry that crosses stays, the rest goes",
         100,
         {"e30", "d50", "a60"},
         {"a60", "d50"},
         110},
        {"everything fits", 100, {"d50", "e30"}, {"e30", "d50"}, 80},
        {"an entry larger than the capacity stays alone",
         100,
         {"f10", "e30", "big500"},
         {"big500"},
         500},
        {"capacity 0 keeps only the most recent", 0, {"f10", "g10"}, {"g10"}, 10},
        {"empty entries never cross", 0, {"f10", "zero0"}, {"zero0", "f10"}, 10},
        {"a hit moves the entry to the front",
         100,
         {"a60", "b60", "a60", "c60"},
         {"c60", "a60"},
         120},
        {"without the hit the oldest goes", 100, {"a60", "b60", "c60"}, {"c60", "b60"}, 120},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TableCache cache(sizes);
        cache.setCapacity(testCase.capacity);
        for (const auto& key : testCase.fetches) {
            const Value value = cache.fetch(key);
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, key);
        }
        EXPECT_EQ(cache.recencyOrder(), testCase.kept);
        EXPECT_EQ(cache.totalSize(), testCase.totalSize);
        // Every fetched key is checked, so an evicted key still reported by contains fails here.
        for (const auto& key : testCase.fetches) {
            const bool listed =
                std::find(testCase.kept.begin(), testCase.kept.end(), key) != testCase.kept.end();
            EXPECT_EQ(cache.contains(key), listed) << key;
        }
    }
}

TEST(TLRUCache, LoadsOnlyOnMisses) {
    TableCache cache({{"a", 1}, {"b", 1}});
    const Value first = cache.fetch("a");
    // A hit returns the same shared pointer without calling load, which is why only two loads are
    // counted.
    EXPECT_EQ(cache.fetch("a"), first) << "a hit hands out the cached value";
    cache.fetch("b");
    EXPECT_EQ(cache.loads(), 2);
    EXPECT_EQ(cache.totalSize(), 2u);
}

TEST(TLRUCache, FailedLoadsAreNotCached) {
    TableCache cache({{"a", 1}});
    EXPECT_FALSE(cache.fetch("missing"));
    EXPECT_FALSE(cache.fetch("missing"));
    EXPECT_EQ(cache.loads(), 2) << "each fetch of a missing key tries again";
    EXPECT_FALSE(cache.contains("missing"));
    EXPECT_TRUE(cache.recencyOrder().empty());
    EXPECT_EQ(cache.totalSize(), 0u);
}

TEST(TLRUCache, LoweringTheCapacityEvictsAndTouchIgnoresUncachedKeys) {
    TableCache cache({{"a", 40}, {"b", 40}, {"c", 40}});
    cache.fetch("a");
    cache.fetch("b");
    cache.fetch("c");
    EXPECT_EQ(cache.totalSize(), 120u);

    // Before this call the order is c, b, a, and touching a moves it to the front. The unknown key
    // is ignored and never loaded.
    cache.touch("a");
    cache.touch("never fetched");
    EXPECT_EQ(cache.recencyOrder(), (std::vector<std::string>{"a", "c", "b"}));

    // Walking a (40), then c (80 crosses 50 and stays), b is evicted, leaving a total of 80.
    cache.setCapacity(50);
    EXPECT_EQ(cache.recencyOrder(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cache.totalSize(), 80u);
}

TEST(TLRUCache, ConcurrentFetchesAgreeWithTheTable) {
    std::map<std::string, std::uint64_t> sizes;
    for (int i = 0; i < 16; ++i) {
        sizes["k" + std::to_string(i)] = 10 + i;
    }
    TableCache cache(sizes);
    cache.setCapacity(100);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, &wrong, t] {
            for (int round = 0; round < 500; ++round) {
                // Each thread starts at a different key and cycles through all 16 keys. With sizes
                // 10 to 25 against a capacity of 100, entries are evicted and reloaded constantly.
                const std::string key = "k" + std::to_string((t * 7 + round) % 16);
                const Value value = cache.fetch(key);
                if (!value || *value != key) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);

    // The books still balance: the total is the sum of what is kept, every kept key is listed
    // once, and only the last one kept may cross the capacity.
    const auto kept = cache.recencyOrder();
    std::uint64_t sum = 0;
    for (const auto& key : kept) {
        EXPECT_TRUE(cache.contains(key));
        EXPECT_EQ(std::count(kept.begin(), kept.end(), key), 1);
        sum += sizes.at(key);
    }
    EXPECT_EQ(cache.totalSize(), sum);
    ASSERT_FALSE(kept.empty());
    // The sum includes the last kept entry, so the unsigned subtraction cannot wrap. What remains
    // must fit, because only that last entry may cross the capacity.
    EXPECT_LE(sum - sizes.at(kept.back()), cache.capacity());
}

}  // namespace
