#include "support/FakePublicPrices.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

constexpr std::int64_t kDayMs = 86400000;

// The shortest text that reads back as V, as a JSON writer gives it.
std::string Number(double V) {
    return nlohmann::json(V).dump();
}

std::int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

std::int64_t UtcDayOf(int Year, int Month, int Day) {
    return QDate(1970, 1, 1).daysTo(QDate(Year, Month, Day));
}

double TFakePublicPrices::Close(const std::string& Pair, std::int64_t Day) {
    static const std::map<std::string, double> Base = {{"BTCEUR", 30000}, {"BTCUSDT", 36000},
                                                       {"ETHUSDT", 2000}, {"ETHBTC", 0.055},
                                                       {"XYZBTC", 0.001}, {"LTCEUR", 90}};
    const auto It = Base.find(Pair);
    return It == Base.end() ? 0 : It->second * (1 + static_cast<double>(Day % 97) / 1000);
}

double TFakePublicPrices::Rate(const std::string& Cur, std::int64_t Day) {
    if (Cur == "USD")
        return 1.1 + static_cast<double>(Day % 13) / 100;
    if (Cur == "CHF")
        return 1.05 + static_cast<double>(Day % 7) / 100;
    return 0;
}

TFakePublicPrices::TFakePublicPrices() {
    const std::int64_t Market = UtcDayOf(2017, 8, 1);
    Listed = {{"BTCEUR", UtcDayOf(2020, 1, 3)},
              {"BTCUSDT", Market},
              {"ETHUSDT", Market},
              {"ETHBTC", Market},
              {"XYZBTC", Market},
              {"LTCEUR", Market}};
    Server.OnRequest([this](const TRecordedRequest& R) {
        if (Fault)
            if (std::optional<TFakeReply> Reply = Fault(R))
                return *Reply;
        const std::string Pair = R.Param("symbol");
        const auto Listing = Listed.find(Pair);
        if (R.Path == "/api/v3/klines" || R.Path == "/api/v3/ticker/price") {
            if (Listing == Listed.end())
                return TFakeReply{400, R"({"code":-1121,"msg":"Invalid symbol."})"};
            if (R.Path == "/api/v3/ticker/price")
                return TFakeReply{200, R"({"symbol":")" + Pair + R"(","price":")" +
                                           Number(CloseOf(Pair, NowMs() / kDayMs)) + "\"}"};
            ++fCandles;
            const std::string Interval = R.Param("interval");
            const std::int64_t Step = Interval == "1d" ? kDayMs : Interval == "1h" ? 3600000 : 60000;
            const int Limit = std::stoi(R.Param("limit").empty() ? "500" : R.Param("limit"));
            const std::string Start = R.Param("startTime"), End = R.Param("endTime");
            const std::int64_t Now = NowMs() / Step * Step;
            std::int64_t Last =
                End.empty() ? Now : std::min<std::int64_t>(std::stoll(End) / Step * Step, Now);
            std::int64_t First = Start.empty() ? Last - (Limit - 1) * Step
                                               : (std::int64_t(std::stoll(Start)) + Step - 1) / Step * Step;
            First = std::max(First, Listing->second * kDayMs);
            Last = std::min(Last, First + (Limit - 1) * Step);
            std::string Body = "[";
            for (std::int64_t Open = First; Open <= Last; Open += Step) {
                const std::string Close = Number(CloseOf(Pair, Open / kDayMs));
                Body += (Open == First ? "[" : ",[") + std::to_string(Open) + ",\"1\",\"2\",\"0.5\",\"" +
                        Close + "\",\"10\"," + std::to_string(Open + Step - 1) +
                        ",\"0\",1,\"0\",\"0\",\"0\"]";
            }
            return TFakeReply{200, Body + "]"};
        }
        const std::string Prefix = "/service/data/EXR/D.";
        if (R.Path.rfind(Prefix, 0) == 0) {
            ++fRates;
            const std::string Cur = R.Path.substr(Prefix.size(), 3);
            const QDate From = QDate::fromString(QString::fromStdString(R.Param("startPeriod")), Qt::ISODate);
            const QDate To = QDate::fromString(QString::fromStdString(R.Param("endPeriod")), Qt::ISODate);
            if (Rate(Cur, 0) == 0)
                return TFakeReply{404, "No results found.", "text/plain"};
            std::string Csv =
                "KEY,FREQ,CURRENCY,CURRENCY_DENOM,EXR_TYPE,EXR_SUFFIX,TITLE,TIME_PERIOD,OBS_VALUE\r\n";
            for (QDate D = From; D.isValid() && D <= To; D = D.addDays(1)) {
                if (D.dayOfWeek() >= 6)
                    continue; // no rates on weekends
                const std::int64_t Day = QDate(1970, 1, 1).daysTo(D);
                Csv += "EXR.D." + Cur + ".EUR.SP00.A,D," + Cur + ",EUR,SP00,A,\"" + Cur +
                       " per euro, daily\"," + D.toString(Qt::ISODate).toStdString() + "," +
                       Number(Rate(Cur, Day)) + "\r\n";
            }
            return TFakeReply{200, Csv, "text/csv"};
        }
        return TFakeReply{404, "not here", "text/plain"};
    });
}
