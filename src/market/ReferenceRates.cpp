/*
 * Fetches the central bank's daily reference rates of one currency against EUR and turns them into
 * day closes. Candles checks that the rates can answer, builds a dated CSV request, sends it
 * through SendPriceRequest and lets ReadRates parse the rows. Covers and LastRateDay say which
 * currencies the rates serve and until when, and FiatNote turns that into a note for the user. The
 * only shared state is the static set of rated codes.
 */
#include "market/ReferenceRates.h"

#include "net/ServiceURLs.h"
#include "util/CsvReader.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr std::int64_t kDayMs = 86400000;

// The currencies the central bank publishes reference rates for (against EUR).
const std::set<QString>& RatedMoney() {
    // Built once, on the first call; later calls return the same set.
    static const std::set<QString> Codes = {
        QStringLiteral("USD"), QStringLiteral("JPY"), QStringLiteral("BGN"), QStringLiteral("CZK"),
        QStringLiteral("DKK"), QStringLiteral("GBP"), QStringLiteral("HUF"), QStringLiteral("PLN"),
        QStringLiteral("RON"), QStringLiteral("SEK"), QStringLiteral("CHF"), QStringLiteral("ISK"),
        QStringLiteral("NOK"), QStringLiteral("TRY"), QStringLiteral("AUD"), QStringLiteral("BRL"),
        QStringLiteral("CAD"), QStringLiteral("CNY"), QStringLiteral("HKD"), QStringLiteral("IDR"),
        QStringLiteral("ILS"), QStringLiteral("INR"), QStringLiteral("KRW"), QStringLiteral("MXN"),
        QStringLiteral("MYR"), QStringLiteral("NZD"), QStringLiteral("PHP"), QStringLiteral("SGD"),
        QStringLiteral("THB"), QStringLiteral("ZAR"), QStringLiteral("RUB"), QStringLiteral("HRK")};
    return Codes;
}

QString DayText(std::int64_t Day) {
    // Day counts days since 1970-01-01, so Day * kDayMs is that day's midnight UTC; Day 0 gives
    // "1970-01-01".
    return QDateTime::fromMSecsSinceEpoch(Day * kDayMs, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd"));
}

// The reference rates of Cur from the bank's CSV: the columns are found by name, fields may be quoted.
std::map<std::int64_t, TExtended> ReadRates(const QString& Text, const QString& Cur) {
    std::map<std::int64_t, TExtended> Rows;
    TCSVReader Reader;
    Reader.CSVDelimiter = QStringLiteral(",");
    QString Lines = Text;
    // Turning CRLF into LF first keeps an existing CRLF from becoming CR CR LF, so every line
    // reaches the reader ending in exactly one CRLF.
    Lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!Reader.LoadText(Lines) || Reader.CSVRowCount() == 0)
        return Rows;
    // Columns are found by their header names in row 0, so their order in the answer does not
    // matter.
    int CurCol = -1, DayCol = -1, ValueCol = -1;
    for (int Col = 0; Col < Reader.CSVColCount(); ++Col) {
        const QString Name = Reader.GetCSVCell(0, Col).trimmed();
        if (Name == QStringLiteral("CURRENCY"))
            CurCol = Col;
        else if (Name == QStringLiteral("TIME_PERIOD"))
            DayCol = Col;
        else if (Name == QStringLiteral("OBS_VALUE"))
            ValueCol = Col;
    }
    // Without a day or value column, no rows are read; without a currency column, every row counts
    // as Cur's.
    for (int Row = 1; DayCol >= 0 && ValueCol >= 0 && Row < Reader.CSVRowCount(); ++Row) {
        if (CurCol >= 0 && Reader.GetCSVCell(Row, CurCol).trimmed() != Cur)
            continue;
        const QDate Date = QDate::fromString(Reader.GetCSVCell(Row, DayCol).trimmed(), Qt::ISODate);
        // A value that does not parse becomes 0, and with an invalid date the row is dropped by
        // the check below.
        const TExtended Value = ParseFloatDef(Reader.GetCSVCell(Row, ValueCol).trimmed(), 0);
        if (Date.isValid() && Value > 0)
            Rows[QDateTime(Date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() / kDayMs] = Value;
    }
    return Rows;
}

} // namespace

QString TReferenceRates::Host() const {
    return HostOfURL(ServiceURLs().FXRates);
}

bool TReferenceRates::Covers(const QString& Cur) {
    // EUR is not in the published set but is covered, as the base all rates are quoted against.
    return Cur == QStringLiteral("EUR") || RatedMoney().contains(Cur);
}

std::optional<QDate> TReferenceRates::LastRateDay(const QString& Cur) {
    // The bank stopped the rouble's rates after 1 March 2022, and the kuna's when Croatia took the euro.
    if (Cur == QStringLiteral("RUB"))
        return QDate(2022, 3, 1);
    if (Cur == QStringLiteral("HRK"))
        return QDate(2022, 12, 30);
    return std::nullopt;
}

QString TReferenceRates::FiatNote(const QString& Cur) {
    if (!Covers(Cur))
        return QStringLiteral(
                   "The reference rates do not cover %1: coin prices in %1 come only from a market "
                   "pair with %1, and coins without one have no price")
            .arg(Cur);
    if (const std::optional<QDate> Last = LastRateDay(Cur))
        return QStringLiteral("The reference rates of %1 end on %2: later coin prices in %1 come only from a "
                              "market pair with %1, and coins without one have no price")
            .arg(Cur, Last->toString(Qt::ISODate));
    // Empty for a covered currency whose rates do not end.
    return {};
}

TPriceAnswer TReferenceRates::Candles(TRESTConnection& C, const QString& Base, const QString& Cur,
                                      TCandleKind Kind, std::int64_t StartMs, std::int64_t EndMs, int,
                                      int Aggregate) {
    // Only daily, unaggregated EUR-based candles of a covered currency can be served; anything
    // else is reported as not offered.
    if (Base != QStringLiteral("EUR") || Kind != ckDay || Aggregate != 1 || !Covers(Cur))
        return NotOffered();
    // A negative start is clamped to day 0, and a negative end means now; EndMs 172800000 gives
    // ToDay 2.
    const std::int64_t FromDay = std::max<std::int64_t>(StartMs, 0) / kDayMs;
    const std::int64_t ToDay = (EndMs < 0 ? QDateTime::currentMSecsSinceEpoch() : EndMs) / kDayMs;
    C.BaseURL = ServiceURLs().FXRates;
    // For USD this is "service/data/EXR/D.USD.EUR.SP00.A".
    C.Resource = QStringLiteral("service/data/EXR/D.%1.EUR.SP00.A").arg(Cur);
    C.Method = THttpMethod::Get;
    C.ClearParams();
    C.AddParam(QStringLiteral("startPeriod"), DayText(FromDay));
    C.AddParam(QStringLiteral("endPeriod"), DayText(ToDay));
    C.AddParam(QStringLiteral("format"), QStringLiteral("csvdata"));
    C.AddParam(QStringLiteral("detail"), QStringLiteral("dataonly"));
    // The answer is CSV, so no JSON is wanted back.
    std::optional<TJson> Unused;
    TPriceAnswer A = SendPriceRequest(C, Unused);
    // 200 without rows and 404 "No results found." both mean no rows.
    if (A.Status == 404) {
        // Marking the 404 as answered keeps an empty period from counting as a failed request.
        A.Outcome = TPriceAnswer::TOutcome::Answered;
        A.Cause.clear();
        return A;
    }
    if (A.Ok())
        for (const auto& [Day, Rate] : ReadRates(C.Content(), Cur))
            A.Closes[Day * kDayMs] = Rate;
    return A;
}
