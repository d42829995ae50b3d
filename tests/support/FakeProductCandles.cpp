#include "support/FakeProductCandles.h"

#include "support/FakePublicPrices.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace {

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t IsoSeconds(const std::string& Text) {
    const QDateTime T = QDateTime::fromString(QString::fromStdString(Text), Qt::ISODate);
    return T.isValid() ? T.toSecsSinceEpoch() : -1;
}

} // namespace

double TFakeProductCandles::Close(const std::string& Product, std::int64_t Day) {
    std::string Pair = Product;
    Pair.erase(Pair.find('-'), 1);
    if (Pair.size() > 3 && Pair.compare(Pair.size() - 3, 3, "USD") == 0)
        Pair += 'T';
    return TFakePublicPrices::Close(Pair, Day);
}

TFakeProductCandles::TFakeProductCandles() {
    const std::int64_t Opened = UtcDayOf(2015, 1, 1);
    Listed = {{"BTC-EUR", UtcDayOf(2015, 4, 23)}, {"BTC-USD", Opened}, {"ETH-USD", UtcDayOf(2016, 5, 18)},
              {"ETH-BTC", UtcDayOf(2016, 5, 18)}, {"XYZ-BTC", Opened}, {"LTC-EUR", UtcDayOf(2017, 5, 3)}};
    Server.OnRequest([this](const TRecordedRequest& R) {
        if (Fault)
            if (std::optional<TFakeReply> Reply = Fault(R))
                return *Reply;
        const std::string Prefix = "/products/";
        if (R.Path.rfind(Prefix, 0) != 0)
            return TFakeReply{404, R"({"message":"NotFound"})"};
        const std::string Rest = R.Path.substr(Prefix.size());
        const std::string Product = Rest.substr(0, Rest.find('/'));
        const std::string What = Rest.substr(Product.size());
        const auto Listing = Listed.find(Product);
        if (Listing == Listed.end())
            return TFakeReply{404, R"({"message":"NotFound"})"};
        const std::int64_t Now = QDateTime::currentSecsSinceEpoch();
        if (What == "/ticker")
            return TFakeReply{
                200, nlohmann::json{{"ask", "1"},
                                    {"bid", "1"},
                                    {"volume", "10"},
                                    {"trade_id", 1},
                                    {"price", nlohmann::json(CloseOf(Product, Now / kDaySeconds)).dump()},
                                    {"size", "0.1"},
                                    {"time", "2026-12-13T10:00:00.000Z"}}
                         .dump()};
        if (What != "/candles")
            return TFakeReply{404, R"({"message":"NotFound"})"};
        ++fCandles;
        const std::int64_t Step = std::stoll(R.Param("granularity").empty() ? "0" : R.Param("granularity"));
        if (Step != 60 && Step != 300 && Step != 900 && Step != 3600 && Step != 21600 && Step != 86400)
            return TFakeReply{400, R"({"message":"Unsupported granularity"})"};
        std::int64_t End = R.Param("end").empty() ? Now : IsoSeconds(R.Param("end"));
        std::int64_t Start = R.Param("start").empty() ? End - 299 * Step : IsoSeconds(R.Param("start"));
        if (Start < 0 || End < 0 || End < Start)
            return TFakeReply{400, R"({"message":"Invalid start or end"})"};
        if ((End - Start) / Step + 1 > 300)
            return TFakeReply{
                400,
                R"({"message":"granularity too small for the requested time range. Count of aggregations requested exceeds 300"})"};
        End = std::min(End, Now) / Step * Step;
        Start = (Start + Step - 1) / Step * Step;
        if (OneBeforeStart)
            Start -= Step;
        Start = std::max(Start, Listing->second * kDaySeconds);
        nlohmann::json Candles = nlohmann::json::array();
        for (std::int64_t Open = Start; Open <= End; Open += Step) {
            const double C = CloseOf(Product, Open / kDaySeconds);
            Candles.push_back({Open, C * 0.9, C * 1.1, C, C, 12.5});
        }
        if (NewestFirst)
            std::reverse(Candles.begin(), Candles.end());
        return TFakeReply{200, Candles.dump()};
    });
}
