#include "import/CsvLayouts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CsvLayouts, RememberedInConfigAndMatchedByTheFirstRow) {
    QTemporaryDir Dir;
    const QString Config = Dir.filePath(QStringLiteral("config.xml"));
    TCsvLayouts Layouts;
    TCsvLayout Kraken;
    Kraken.Kind = TGridKind::Trades;
    Kraken.Delimiter = QStringLiteral(",");
    Kraken.FirstRow = FirstRowCells(QStringLiteral("txid,time,\"pair, base\",type"), QStringLiteral(","));
    Kraken.Assignment.AssignedFields = {{QStringLiteral("Trade ID"), 0}, {QStringLiteral("Date"), 1}};
    Kraken.Assignment.IgnoreHeader = false;
    Kraken.Assignment.ExchangeText = QStringLiteral("Kraken");
    Kraken.Remembered = QDate(2026, 11, 30);
    Layouts.Remember(Kraken);
    Layouts.Remember(Kraken); // the same layout once
    WriteCsvLayouts(Config, Layouts);

    const TCsvLayouts Read = ReadCsvLayouts(Config);
    ASSERT_EQ(Read.Items.size(), 1u);
    const TCsvLayout& L = Read.Items[0];
    EXPECT_EQ(L.FirstRow, (QStringList{QStringLiteral("txid"), QStringLiteral("time"),
                                       QStringLiteral("pair, base"), QStringLiteral("type")}));
    EXPECT_EQ(L.Assignment.AssignedFields, Kraken.Assignment.AssignedFields);
    EXPECT_FALSE(L.Assignment.IgnoreHeader);
    EXPECT_EQ(L.Assignment.ExchangeText, QStringLiteral("Kraken"));
    EXPECT_EQ(L.Remembered, QDate(2026, 11, 30));

    struct Case {
        TGridKind Kind;
        const char* FirstLine;
        bool Matches;
    };
    const Case Cases[] = {
        {TGridKind::Trades, "txid,time,\"pair, base\",type", true},
        {TGridKind::Trades, "txid,time,pair,type", false},           // another first row
        {TGridKind::Trades, "txid;time;\"pair, base\";type", false}, // another delimiter
        {TGridKind::Deposits, "txid,time,\"pair, base\",type", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Read.Match(C.Kind, QString::fromLatin1(C.FirstLine)) != nullptr, C.Matches) << C.FirstLine;

    TCsvLayouts Forgotten = Read;
    Forgotten.Forget(L.Kind, L.Delimiter, L.FirstRow);
    WriteCsvLayouts(Config, Forgotten);
    EXPECT_TRUE(ReadCsvLayouts(Config).Items.empty());
}
