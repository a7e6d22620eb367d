#include "core/storage/data/instrument_caches.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/log.h"
#include "support/storage/temp_data_folder.h"

namespace {

namespace fs = std::filesystem;
namespace qlog = quelt_core::util::log;
namespace data = quelt_core::storage::data;
using quelt_core::exchanges::types::Exchange;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::MarketType;

class InstrumentCaches : public ::testing::Test {
protected:
    fs::path file(std::string_view stored) const { return folder_.data() / stored; }
    void write(std::string_view stored, std::string_view bytes) const { folder_.write(stored, bytes); }
    std::string read(std::string_view stored) const { return folder_.read(stored); }

    quelt_test::TempDataFolder folder_;
};

const qlog::CapturedEvent* find(const std::vector<qlog::CapturedEvent>& events, std::string_view message) {
    for (const auto& e : events)
        if (e.message == message) return &e;
    return nullptr;
}

// A first start writes both caches as empty maps: the single byte 0x80.
TEST_F(InstrumentCaches, MissingFilesAreCreatedEmpty) {
    qlog::ScopedCapture capture;
    EXPECT_TRUE(data::load_symbols_cache().entries.empty());
    EXPECT_TRUE(data::load_exchange_metadata_cache().entries.empty());
    EXPECT_EQ(read(data::symbols_cache_path), "\x80");
    EXPECT_EQ(read(data::exchange_metadata_cache_path), "\x80");
    const auto events = capture.events();
    EXPECT_NE(find(events, "Symbols cache file not found, creating default storage"), nullptr);
    EXPECT_NE(find(events, "Exchange metadata cache file not found, creating default storage"), nullptr);
}

// The file is the bare map, keys and entries as keyed maps, the time in UTC.
TEST_F(InstrumentCaches, MetadataCacheStoredFormIsTheBareMap) {
    data::ExchangeMetadataCache cache;
    const auto fetched = data::parse_rfc3339("2024-05-01T10:00:00+03:00");
    ASSERT_TRUE(fetched.has_value());
    cache.entries[Exchange{ExchangeName::Okx, MarketType::Spot}] = {*fetched, "{}"};
    ASSERT_TRUE(data::save_exchange_metadata_cache(cache).has_value());
    using namespace std::string_literals;
    const auto expected = "\x81\x82\xA4name\xA3Okx\xABmarket_type\xA4Spot"
                          "\x82\xAA" "fetched_at\xB4" "2024-05-01T07:00:00Z\xA4" "blob\xA2{}"s;
    EXPECT_EQ(read(data::exchange_metadata_cache_path), expected);
    EXPECT_EQ(data::load_exchange_metadata_cache(), cache);
}

// The same cache gives the same bytes however its map was filled: entries
// are written by venue, then market.
TEST_F(InstrumentCaches, SameContentSavesToTheSameBytes) {
    const auto fetched = data::parse_rfc3339("2024-05-01T10:00:00Z").value();
    std::vector<Exchange> keys;
    for (std::size_t name = 0; name < quelt_core::exchanges::types::exchange_name_count; ++name)
        for (const auto market : {MarketType::Spot, MarketType::Futures})
            keys.push_back({static_cast<ExchangeName>(name), market});
    data::ExchangeMetadataCache forward;
    data::ExchangeMetadataCache backward;
    backward.entries.reserve(1024);  // other buckets, so another walk order
    for (const auto& key : keys) forward.entries[key] = {fetched, "x"};
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) backward.entries[*it] = {fetched, "x"};
    data::SymbolsCache symbols_forward;
    data::SymbolsCache symbols_backward;
    for (const auto& key : keys) symbols_forward.entries[key].fetched_at = fetched;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) symbols_backward.entries[*it].fetched_at = fetched;

    ASSERT_TRUE(data::save_exchange_metadata_cache(forward).has_value());
    const auto first = read(data::exchange_metadata_cache_path);
    ASSERT_TRUE(data::save_exchange_metadata_cache(backward).has_value());
    EXPECT_EQ(read(data::exchange_metadata_cache_path), first);
    ASSERT_TRUE(data::save_symbols_cache(symbols_forward).has_value());
    const auto first_symbols = read(data::symbols_cache_path);
    ASSERT_TRUE(data::save_symbols_cache(symbols_backward).has_value());
    EXPECT_EQ(read(data::symbols_cache_path), first_symbols);

    // Alor's spot entry leads, Alor's futures entry follows it.
    using namespace std::string_literals;
    const auto alor_spot = "\xDE\x00\x32\x82\xA4name\xA4" "Alor\xABmarket_type\xA4Spot\x82\xAA" "fetched_at\xB4" "2024"s;
    EXPECT_EQ(first.substr(0, alor_spot.size()), alor_spot);
    EXPECT_EQ(data::load_exchange_metadata_cache(), forward);
}

TEST_F(InstrumentCaches, SymbolsCacheRoundTripsAbsentMinNotional) {
    data::SymbolsCache cache;
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.pair = {"BTC", "USDT"};
    info.price_precision = quelt_core::util::Decimal(1);
    info.trading = true;
    cache.entries[Exchange{ExchangeName::Okx, MarketType::Futures}] = {data::DateTime{}, {info}};
    ASSERT_TRUE(data::save_symbols_cache(cache).has_value());
    const auto back = data::load_symbols_cache();
    EXPECT_EQ(back, cache);
    EXPECT_FALSE(back.entries.begin()->second.symbols.at(0).min_notional.has_value());
}

// A broken cache is logged and replaced in memory only; the file is never
// moved aside or overwritten.
struct BrokenCase {
    std::string_view name;
    std::string bytes;
};

const BrokenCase broken_cases[] = {
    {"truncated", std::string("\x81\x82\xA4name", 7)},
    {"not_a_map", std::string("\x90", 1)},
    // A SymbolInfo without "trading" fails the whole file.
    {"symbol_without_trading",
     std::string("\x81\x82\xA4name\xA3Okx\xABmarket_type\xA4Spot"
                 "\x82\xAA" "fetched_at\xB4" "2024-05-01T07:00:00Z\xA7symbols\x91"
                 "\x82\xA6symbol\xA1X\xA4pair\x82\xA4" "base\xA1X\xA5quote\xA1Y")},
};

class BrokenSymbolsCache : public InstrumentCaches, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSymbolsCache, EmptyInMemoryFileLeftAlone) {
    write(data::symbols_cache_path, GetParam().bytes);
    qlog::ScopedCapture capture;
    EXPECT_TRUE(data::load_symbols_cache().entries.empty());
    const auto events = capture.events();
    const auto* logged = find(events, "Symbols cache load error, creating default storage");
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->level, qlog::Level::error);
    EXPECT_EQ(read(data::symbols_cache_path), GetParam().bytes);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file(data::symbols_cache_path).parent_path())) ++files;
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(InstrumentCaches, BrokenSymbolsCache, ::testing::ValuesIn(broken_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
