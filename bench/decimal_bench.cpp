// Decimal on the hot paths: frame decode reads prices and sizes from text,
// book apply multiplies, adds and compares them, the interface writes them.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "core/util/decimal.h"

namespace {

using quelt_core::util::Decimal;

constexpr std::array<std::string_view, 6> kPriceTexts = {
    "27123.45", "0.00001234", "1.50", "65432.10000000", "0.1", "1234567.891",
};

Decimal parsed(std::string_view text) { return *Decimal::parse(text); }

void BM_Parse(benchmark::State& state) {
    const std::string_view text = kPriceTexts[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        auto value = Decimal::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel(std::string(text));
}
BENCHMARK(BM_Parse)->DenseRange(0, kPriceTexts.size() - 1);

void BM_ParseLong(benchmark::State& state) {
    constexpr std::string_view text = "7922816251426.4337593543950335";
    for (auto _ : state) {
        auto value = Decimal::parse(text);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ParseLong);

void BM_ToString(benchmark::State& state) {
    const Decimal value = parsed(kPriceTexts[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        auto text = value.to_string();
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(value.to_string());
}
BENCHMARK(BM_ToString)->DenseRange(0, kPriceTexts.size() - 1);

void BM_ToChars(benchmark::State& state) {
    const Decimal value = parsed("27123.45");
    char buffer[Decimal::kMaxTextSize];
    for (auto _ : state) {
        char* end = value.to_chars(buffer);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToChars);

void BM_Multiply(benchmark::State& state) {
    Decimal price = parsed("27123.45");
    Decimal size = parsed("0.00001234");
    for (auto _ : state) {
        benchmark::DoNotOptimize(price);
        benchmark::DoNotOptimize(size);
        auto notional = price.checked_mul(size);
        benchmark::DoNotOptimize(notional);
    }
}
BENCHMARK(BM_Multiply);

void BM_MultiplyWide(benchmark::State& state) {
    Decimal a = parsed("1234567890123456789.0123456789");
    Decimal b = parsed("1.5");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        auto product = a.checked_mul(b);
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(BM_MultiplyWide);

void BM_Add(benchmark::State& state) {
    Decimal a = parsed("1.50");
    Decimal b = parsed("0.00001234");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        auto sum = a.checked_add(b);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Add);

void BM_Divide(benchmark::State& state) {
    Decimal a = parsed("27123.45");
    Decimal b = parsed("0.05");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        auto quotient = a.checked_div(b);
        benchmark::DoNotOptimize(quotient);
    }
}
BENCHMARK(BM_Divide);

void BM_CompareSameScale(benchmark::State& state) {
    Decimal a = parsed("27123.45");
    Decimal b = parsed("27123.46");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool less = a < b;
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(BM_CompareSameScale);

void BM_CompareMixedScale(benchmark::State& state) {
    Decimal a = parsed("27123.4");
    Decimal b = parsed("27123.45000000");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool less = a < b;
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(BM_CompareMixedScale);

}  // namespace
