#include "settings/XMLConfigFile.h"

#include "support/TestData.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString Header = QStringLiteral("<xml>\r<config>\r</config>\r</xml>");
}

TEST(XMLConfigFile, SectionValuesAndEncodings) {
    QTemporaryDir Dir;
    TXMLConfigFile Store(Dir.filePath(QStringLiteral("missing.xml")), Header);
    EXPECT_FALSE(Store.FailedToLoad());
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("UI"), QStringLiteral("X"), 7), 7);

    Store.WriteInteger(QStringLiteral("UI"), QStringLiteral("X"), 10);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("UI"), QStringLiteral("X"), 0), 10);
    EXPECT_EQ(Store.ReadString(QStringLiteral("UI"), QStringLiteral("X"), QString()), QStringLiteral("10"));
    Store.WriteInteger(QStringLiteral("UI"), QStringLiteral("Neg"), -3);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("UI"), QStringLiteral("Neg"), 0), -3);

    Store.WriteFloat(QStringLiteral("Export"), QStringLiteral("Half"), 0.5L);
    EXPECT_EQ(Store.ReadString(QStringLiteral("Export"), QStringLiteral("Half"), QString()),
              QStringLiteral("0,5"));
    EXPECT_EQ(Store.ReadFloat(QStringLiteral("Export"), QStringLiteral("Half"), 9), 0.5L);
    Store.WriteString(QStringLiteral("Export"), QStringLiteral("Point"), QStringLiteral("0.5"));
    EXPECT_EQ(Store.ReadFloat(QStringLiteral("Export"), QStringLiteral("Point"), 9), 9);
    Store.WriteFloat(QStringLiteral("Export"), QStringLiteral("Twelve"), 12);
    EXPECT_EQ(Store.ReadString(QStringLiteral("Export"), QStringLiteral("Twelve"), QString()),
              QStringLiteral("12"));
    const TDateTime Date = 43101.597557499736;
    Store.WriteDateTime(QStringLiteral("Export"), QStringLiteral("FromDate"), Date);
    EXPECT_NEAR(Store.ReadDateTime(QStringLiteral("Export"), QStringLiteral("FromDate"), 0), Date, 1e-9);

    struct BoolCase {
        const char* Text;
        bool Expected;
    };
    for (const BoolCase& C : {BoolCase{"0", false}, {"1", true}, {"false", true}, {"True", true}}) {
        Store.WriteString(QStringLiteral("B"), QStringLiteral("V"), QString::fromUtf8(C.Text));
        EXPECT_EQ(Store.ReadBool(QStringLiteral("B"), QStringLiteral("V"), !C.Expected), C.Expected)
            << C.Text;
    }
    Store.WriteBool(QStringLiteral("B"), QStringLiteral("W"), false);
    EXPECT_EQ(Store.ReadString(QStringLiteral("B"), QStringLiteral("W"), QString()), QStringLiteral("0"));
    EXPECT_TRUE(Store.ReadBool(QStringLiteral("B"), QStringLiteral("Missing"), true));

    Store.WriteString(QStringLiteral("Trade Pairs"), QStringLiteral("Binance Pairs"),
                      QStringLiteral("ETHBTC"));
    EXPECT_TRUE(Store.PathExists(QStringLiteral("config/TradePairs/BinancePairs")));
    EXPECT_TRUE(Store.ValueExists(QStringLiteral("TradePairs"), QStringLiteral("BinancePairs")));

    Store.WriteBinaryStream(QStringLiteral("Bin"), QStringLiteral("V"), QByteArray("\x01\xAB", 2));
    EXPECT_EQ(Store.ReadString(QStringLiteral("Bin"), QStringLiteral("V"), QString()),
              QStringLiteral("01AB"));
    QByteArray Back("x");
    EXPECT_EQ(Store.ReadBinaryStream(QStringLiteral("Bin"), QStringLiteral("V"), Back), 2);
    EXPECT_EQ(Back, QByteArray("x\x01\xAB", 3));

    Store.WriteXML(QStringLiteral("X"), QStringLiteral("Doc"), QStringLiteral("<a><b>1</b></a>"));
    EXPECT_EQ(Store.ReadXML(QStringLiteral("X"), QStringLiteral("Doc"), QString()),
              QStringLiteral("<Doc><a><b>1</b></a></Doc>"));

    QStringList Seen;
    Store.IterateSection(QStringLiteral("B"), QStringLiteral("d"),
                         [&](pugi::xml_node Node, const QString& Data) {
                             Seen << QString::fromUtf8(Node.name()) + Data;
                             return Seen.size() == 1;
                         });
    EXPECT_EQ(Seen, QStringList{QStringLiteral("Vd")});

    Store.DeleteValue(QStringLiteral("B"), QStringLiteral("V"));
    EXPECT_FALSE(Store.ValueExists(QStringLiteral("B"), QStringLiteral("V")));
    Store.DeleteSection(QStringLiteral("B"));
    EXPECT_FALSE(Store.PathExists(QStringLiteral("config/B")));
}

TEST(XMLConfigFile, XPathOperations) {
    TXMLConfigFile Store(Header);
    EXPECT_EQ(Store.SelectXPath(QStringLiteral("config/exchanges/Binance/APIKey")), QString());
    EXPECT_TRUE(Store.SelectXPathBool(QStringLiteral("config/nothing"), true));
    EXPECT_EQ(Store.SelectXPath(QStringLiteral("][bad xpath")), QString());

    Store.WriteValue(QStringLiteral("config/exchanges/Binance"), QStringLiteral("APIKey"),
                     QStringLiteral("k"));
    EXPECT_FALSE(Store.PathExists(QStringLiteral("config/exchanges"))); // no path: nothing written
    Store.ForceNodes(QStringLiteral("/config/exchanges/Binance"));
    Store.WriteValue(QStringLiteral("config/exchanges/Binance"), QStringLiteral("API Key"),
                     QStringLiteral("k"));
    EXPECT_EQ(Store.SelectXPath(QStringLiteral("config/exchanges/Binance/APIKey")), QStringLiteral("k"));
    // An empty value creates a missing element but keeps an existing element's text.
    Store.WriteValue(QStringLiteral("config/exchanges/Binance"), QStringLiteral("APIKey"), QString());
    EXPECT_EQ(Store.SelectXPath(QStringLiteral("config/exchanges/Binance/APIKey")), QStringLiteral("k"));
    Store.WriteValue(QStringLiteral("config/exchanges/Binance"), QStringLiteral("Symbols"), QString());
    EXPECT_TRUE(Store.PathExists(QStringLiteral("config/exchanges/Binance/Symbols")));
    Store.WriteBoolValue(QStringLiteral("config/exchanges/Binance"), QStringLiteral("Enabled"), false);
    EXPECT_FALSE(Store.SelectXPathBool(QStringLiteral("config/exchanges/Binance/Enabled"), true));
    Store.DeleteNode(QStringLiteral("config/exchanges"), QStringLiteral("Binance"));
    EXPECT_FALSE(Store.PathExists(QStringLiteral("config/exchanges/Binance")));

    TXMLConfigFile Broken(QStringLiteral("<xml><config>"));
    EXPECT_TRUE(Broken.FailedToLoad());
}

TEST(XMLConfigFile, UpdateFileWritesDeletesAndReplacesBrokenFiles) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    {
        TXMLConfigFile Store(Name, QStringLiteral("<xml></xml>"));
        Store.UpdateFile(false);
        EXPECT_TRUE(QFile::exists(Name));
        Store.UpdateFile(true); // root without children
        EXPECT_FALSE(QFile::exists(Name));
    }
    ASSERT_TRUE(QFile(Name).open(QIODevice::WriteOnly));
    ASSERT_TRUE(WriteAll(Name, "<xml><config><UI><X>5</X></UI>"));
    TXMLConfigFile Store(Name, Header);
    EXPECT_TRUE(Store.FailedToLoad());
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("UI"), QStringLiteral("X"), 7), 7);
    Store.WriteInteger(QStringLiteral("UI"), QStringLiteral("X"), 3);
    Store.UpdateFile(false);
    const QByteArray Text = ReadAll(Name);
    EXPECT_TRUE(Text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("\n  <config>\n")) << Text.toStdString();
    TXMLConfigFile Again(Name, Header);
    EXPECT_FALSE(Again.FailedToLoad());
    EXPECT_EQ(Again.ReadInteger(QStringLiteral("UI"), QStringLiteral("X"), 7), 3);
}

TEST(XMLConfigFile, FloatEncodingDoesNotLeakIntoLocale) {
    EXPECT_EQ(TXMLConfigFile::FloatToConfigText(0.5L), QStringLiteral("0,5"));
    EXPECT_EQ(TXMLConfigFile::FloatToConfigText(43101.0416666667L), QStringLiteral("43101,0416666667"));
    TExtended V = 0;
    EXPECT_TRUE(TXMLConfigFile::ConfigTextToFloat(QStringLiteral("-1,25"), V));
    EXPECT_EQ(V, -1.25L);
    for (const char* Bad : {"1.5", "", "1,2,3", "x"})
        EXPECT_FALSE(TXMLConfigFile::ConfigTextToFloat(QString::fromUtf8(Bad), V)) << Bad;
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
}
