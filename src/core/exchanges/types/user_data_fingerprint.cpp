#include "core/exchanges/types/user_data_fingerprint.h"

#include <bit>
#include <chrono>

namespace quelt_core::exchanges::types {

namespace {

void sip_round(std::array<std::uint64_t, 4>& v) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

}  // namespace

void FingerprintHasher::compress(std::uint64_t m) {
    v_[3] ^= m;
    sip_round(v_);
    v_[0] ^= m;
}

void FingerprintHasher::write_bytes(std::span<const std::uint8_t> bytes) {
    total_len_ += bytes.size();
    for (const std::uint8_t b : bytes) {
        tail_ |= static_cast<std::uint64_t>(b) << (8 * tail_len_);
        if (++tail_len_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }
}

void FingerprintHasher::write_u32(std::uint32_t v) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write_bytes(bytes);
}

void FingerprintHasher::write_u64(std::uint64_t v) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write_bytes(bytes);
}

void FingerprintHasher::write_text(std::string_view text) {
    write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    write_u8(0xFF);
}

void FingerprintHasher::write_decimal(const util::Decimal& value) {
    // A zero may carry a scale or a sign; every zero must hash alike.
    const util::Decimal n = value.is_zero() ? util::Decimal{} : value.normalize();
    write_u32(n.lo());
    write_u32(n.mid());
    write_u32(n.hi());
    write_u32(n.flags());
}

void FingerprintHasher::write_time(UtcTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const auto in_day = time - day;
    const auto second = floor<seconds>(in_day);
    write_u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(day.time_since_epoch().count())));
    write_u32(static_cast<std::uint32_t>(second.count()));
    write_u32(static_cast<std::uint32_t>((in_day - second).count()));
}

std::uint64_t FingerprintHasher::finish() const {
    auto v = v_;
    const std::uint64_t b = (total_len_ << 56) | tail_;
    v[3] ^= b;
    sip_round(v);
    v[0] ^= b;
    v[2] ^= 0xFF;
    sip_round(v);
    sip_round(v);
    sip_round(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace quelt_core::exchanges::types
