#pragma once

#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "exchanges/binance/error.h"
#include "exchanges/binance/user_data.h"

namespace binance {

using BinanceUserDataResult = std::expected<BinanceUserDataItem, BinanceError>;

// The item stream of an account's user-data connection (spot or futures).
// It ends when the account can no longer hear from the venue (a websocket
// ended, the listen key expired or its keep-alive was refused), after the
// error that says why, so that its processor fails and is started again.
// Dropping it closes every socket it holds.
class BinanceUserDataStream {
public:
    struct Source {
        virtual ~Source() = default;
        virtual boost::asio::awaitable<std::optional<BinanceUserDataResult>> next() = 0;
    };

    explicit BinanceUserDataStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    // One consumer at a time; none once the stream has ended.
    [[nodiscard]] boost::asio::awaitable<std::optional<BinanceUserDataResult>> next() { return source_->next(); }

private:
    std::unique_ptr<Source> source_;
};

}  // namespace binance
