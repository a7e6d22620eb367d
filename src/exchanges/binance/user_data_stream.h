#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "exchanges/binance/error.h"
#include "exchanges/binance/user_data.h"

namespace binance {

using BinanceUserDataResult = std::expected<BinanceUserDataItem, BinanceError>;

// What one user-data frame means for its stream: maybe an item, and whether
// the account can no longer hear from the venue after it.
struct BinanceUserDataStep {
    std::optional<BinanceUserDataResult> item;
    bool ends = false;
};

// The step of a read frame (`text` as it arrived, for the error of one that
// did not read). A request's acknowledgement carries nothing; its refusal
// is the user's to see and ends nothing; an expired listen key ends the
// stream.
[[nodiscard]] BinanceUserDataStep binance_user_data_step(std::expected<BinanceUserDataFrame, std::string> frame,
                                                         std::string_view text, BinanceUserDataMarket market);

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
