#include "support/FakePriceService.h"

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

std::map<std::string, std::string> QueryOf(const std::string& Target) {
    std::map<std::string, std::string> Query;
    const size_t Start = Target.find('?');
    if (Start == std::string::npos)
        return Query;
    size_t Pos = Start + 1;
    while (Pos <= Target.size()) {
        size_t End = Target.find('&', Pos);
        if (End == std::string::npos)
            End = Target.size();
        const std::string Pair = Target.substr(Pos, End - Pos);
        const size_t Eq = Pair.find('=');
        Query[Pair.substr(0, Eq)] = Eq == std::string::npos ? std::string() : Pair.substr(Eq + 1);
        Pos = End + 1;
    }
    return Query;
}

std::int64_t DayOf(std::int64_t Seconds) {
    return Seconds >= 0 ? Seconds / 86400 : -((-Seconds + 86399) / 86400);
}

} // namespace

double TFakePriceService::Close(const std::string& Sym, std::int64_t Day) {
    std::uint32_t Hash = 2166136261u;
    for (const char C : Sym)
        Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
    // Cents and odd fractions, so that a price that lost digits on its way shows in the reports.
    return 100 + Hash % 9000 + static_cast<double>(Day % 977) * 1.37 + static_cast<double>(Day % 7) / 3.0;
}

TFakePriceService::TFakePriceService() {
    Server.OnRequest([this](const TRecordedRequest& R) {
        auto Q = QueryOf(R.Target);
        const std::string Sym = Q["fsym"];
        auto Price = [&](std::int64_t Day) { return Day < FirstDay ? 0.0 : Close(Sym, Day); };
        nlohmann::ordered_json Answer;
        if (R.Path == "/data/pricehistorical") {
            ++fHistorical;
            Answer[Sym][Q["tsyms"]] = Price(DayOf(std::stoll(Q["ts"])));
        } else if (R.Path == "/data/histoday") {
            ++fSeries;
            if (const int Delay = SeriesDelayMs.load(); Delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(Delay));
            if (SeriesReply)
                return *SeriesReply;
            const std::int64_t To = Q.count("toTs") ? DayOf(std::stoll(Q["toTs"])) : DayOf(time(nullptr));
            const int Limit = std::stoi(Q["limit"]);
            Answer["Response"] = "Success";
            Answer["Data"] = nlohmann::ordered_json::array();
            for (std::int64_t Day = To - Limit; Day <= To; ++Day)
                Answer["Data"].push_back({{"time", Day * 86400}, {"close", Price(Day)}});
        } else {
            return TFakeReply{404, R"({"Response":"Error"})"};
        }
        return TFakeReply{200, Answer.dump()};
    });
}
