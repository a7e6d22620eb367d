#include "exchanges/binance/user_data_stream.h"

namespace binance {

BinanceUserDataStep binance_user_data_step(std::expected<BinanceUserDataFrame, std::string> frame,
                                           std::string_view text, BinanceUserDataMarket market) {
    if (!frame) return {std::unexpected(binance_undecodable_frame(std::move(frame.error()), text))};
    if (const auto* reply = std::get_if<BinanceWsApiResponse>(&*frame)) {
        if (!reply->error) return {};
        return {std::unexpected(binance_api_error(reply->error->code, reply->error->msg))};
    }
    const auto& event = std::get<BinanceUserDataEvent>(*frame);
    if (std::holds_alternative<user_data_event::ListenKeyExpired>(event))
        return {std::unexpected(BinanceError{BinanceError::UserDataStreamExpired{}}), true};
    auto converted = binance_convert_user_data_event(event, market);
    if (!converted) return {};
    return {BinanceUserDataResult(std::move(*converted))};
}

}  // namespace binance
