/*
 * Tests the settings layer: the reversible encryption of config values, window placement and
 * defaults, the round trip of every TSettings field through config.xml, and where secrets are
 * kept. Secrets go either encrypted into the file or into a keyring, and the file records which.
 * TMemoryKeyring keeps its entries in Entries and can be told to stop answering or, by override,
 * to refuse single writes, which drives the cases where the keyring is unavailable or refuses a
 * value.
 */
#include "settings/SettingsSchema.h"
#include "settings/SecretEncryption.h"
#include "support/MemoryKeyring.h"
#include "util/FileIO.h"

#include "support/TestData.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {
// Every placement check uses this 1920 by 1080 display at the origin.
const QRect Display(0, 0, 1920, 1080);
}

TEST(SecretEncryption, LengthsCaseAndRoundTrip) {
    // Ciphertext is written in upper-case hex digits only.
    static const QRegularExpression UpperHex(QStringLiteral("^[0-9A-F]+$"));
    for (int Len = 1; Len <= 40; ++Len) {
        QString Plain;
        for (int I = 0; I < Len; ++I)
            Plain += QChar(u'!' + (I * 7 + Len) % 94);
        const QString Cipher = EncryptConfigValue(Plain);
        // Length rounds up to whole 16-character blocks, each written as 32 hex digits: 1 to 16
        // characters give 32, 17 give 64, 40 give 96.
        EXPECT_EQ(Cipher.size(), 32 * ((Len + 15) / 16)) << Len;
        EXPECT_TRUE(UpperHex.match(Cipher).hasMatch());
        EXPECT_EQ(DecryptConfigValue(Cipher), Plain) << Len;
    }
    // Empty text stays empty both ways rather than becoming a padded block.
    EXPECT_EQ(EncryptConfigValue(QString()), QString());
    EXPECT_EQ(DecryptConfigValue(QString()), QString());
    const QString Cipher = EncryptConfigValue(QStringLiteral("secret"));
    // Lower-case hex is refused, so decryption needs the exact case as written.
    EXPECT_EQ(DecryptConfigValue(Cipher.toLower()), QString()); // not as written
    // A length that is not a multiple of 32 gives empty text, not part of a value.
    EXPECT_EQ(DecryptConfigValue(Cipher.left(30)), QString());  // not whole blocks
    EXPECT_EQ(DecryptConfigValue(QStringLiteral("XYZ")), QString());
}

TEST(SettingsSchema, DisplayBoundsAndDefaults) {
    struct Case {
        QRect Window;
        bool Fits;
    };
    // A window fits while x plus width stays below 1920 and y plus height below 1080: 1094+825 =
    // 1919 fits but 1095+825 = 1920 does not; 270+809 = 1079 fits but 270+810 = 1080 does not. A
    // negative x, a window past the right edge and one wider than the display do not fit.
    const Case Cases[] = {
        {QRect(0, 0, 825, 810), true},      {QRect(1094, 0, 825, 810), true},
        {QRect(1095, 0, 825, 810), false},  {QRect(0, 270, 825, 809), true},
        {QRect(0, 270, 825, 810), false},   {QRect(-1, 0, 100, 100), false},
        {QRect(3000, 10, 100, 100), false}, {QRect(0, 0, 2000, 100), false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(WindowFitsDisplay(C.Window, Display), C.Fits) << C.Window.x() << "," << C.Window.y();

    // An unknown two-character sign falls back to EUR, while XBT comes back unchanged.
    EXPECT_EQ(DefaultFIATFromSign(QStringLiteral("€")), QStringLiteral("EUR"));
    EXPECT_EQ(DefaultFIATFromSign(QStringLiteral("$")), QStringLiteral("USD"));
    EXPECT_EQ(DefaultFIATFromSign(QStringLiteral("zz")), QStringLiteral("EUR"));
    EXPECT_EQ(DefaultFIATFromSign(QStringLiteral("XBT")), QStringLiteral("XBT"));
    // Text that is not a number gives the default of 12 months.
    EXPECT_EQ(TaxFreeMonthsFromText(QStringLiteral("abc")), 12);
    EXPECT_EQ(TaxFreeMonthsFromText(QStringLiteral("24")), 24);

    QTemporaryDir Dir;
    const TSettings Defaults = DefaultSettings(QRect(10, 20, 825, 810), QStringLiteral("€"));
    // The file does not exist, so every value comes from Defaults, and their window is kept
    // because it fits the display.
    const TSettings S = ReadSettings(Dir.filePath(QStringLiteral("config.xml")), Defaults, Display);
    EXPECT_EQ(S.Window, QRect(10, 20, 825, 810));
    EXPECT_EQ(S.FIAT, QStringLiteral("EUR"));
    // With no file, every exchange starts enabled.
    for (const TExchangeSettings& E : S.Exchanges)
        EXPECT_TRUE(E.Enabled);
    EXPECT_TRUE(S.HideSmallValues);
    EXPECT_EQ(S.ChartMode, 1);
    EXPECT_EQ(S.TaxFreeMonths, 12);
    EXPECT_TRUE(S.OpenFile);
    EXPECT_FALSE(S.DoLog);
}

TEST(SettingsSchema, EveryKeySurvivesSaveAndLoad) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    TSettings S = DefaultSettings(QRect(0, 0, 825, 810), QStringLiteral("€"));
    S.Window = QRect(100, 50, 900, 700);
    // Three lists of different lengths, so a list cut short or merged while reading would show.
    S.ColumnWidths = {std::vector<int>{1, 2, 3, 4, 5}, {6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16}};
    for (int I = 0; I < ExchangeCount; ++I) {
        TExchangeSettings& E = S.Exchanges[I];
        E.Pairs = QStringLiteral("ETHBTC,LTCBTC%1").arg(I);
        E.APIKey = QStringLiteral("key%1").arg(I);
        // Longer than 32 characters, so the secret spans more than two cipher blocks.
        E.SecretKey = QStringLiteral("a-much-longer-secret-of-more-than-32-chars-%1").arg(I);
        E.ExtraField1 = QStringLiteral("x%1").arg(I);
        E.ExtraField2 = QStringLiteral("y%1").arg(I);
        // Alternating, so both true and false are stored.
        E.Enabled = I % 2 == 0;
    }
    S.Exchanges[exKuCoin].Passphrase = QStringLiteral("kucoin-phrase");
    S.Exchanges[exPoloniex].API = TExchangeAPI::Legacy;
    // Only this exchange gets a host of its own; default hosts are not written, as checked below.
    S.Exchanges[exKraken].BaseURL = QStringLiteral("https://api.kraken.example");
    S.FIAT = QStringLiteral("CHF");
    S.CoinValueSym = 1;
    S.CoinValueMode = 2;
    S.ChartMode = 4;
    S.HideSmallValues = false;
    S.ExportMode = 1;
    S.ExportTimeMode = 3;
    S.TaxFreeMonths = 24;
    // Fractional values show the dates are not rounded to whole numbers.
    S.FromDate = 43101.5;
    S.ToDate = 43465.25;
    S.DefaultFileName = QStringLiteral("/home/u/Gains 2018.csv");
    S.Order = 1;
    S.OpenFile = false;
    S.DoLog = true;
    S.PriceServiceURL = QStringLiteral("https://prices.example");
    S.FallbackMarketDataURL = QStringLiteral("https://candles.example");
    S.PriceServiceAPIKey = QStringLiteral("pricekey");
    WriteSettings(Name, S);

    // Read with $ defaults, so a value that fell back to them would show USD instead of CHF.
    const TSettings L =
        ReadSettings(Name, DefaultSettings(QRect(0, 0, 825, 810), QStringLiteral("$")), Display);
    EXPECT_EQ(L.Window, S.Window);
    EXPECT_EQ(L.ColumnWidths, S.ColumnWidths);
    for (int I = 0; I < ExchangeCount; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(L.Exchanges[I].Pairs, S.Exchanges[I].Pairs);
        EXPECT_EQ(L.Exchanges[I].APIKey, S.Exchanges[I].APIKey);
        EXPECT_EQ(L.Exchanges[I].SecretKey, S.Exchanges[I].SecretKey);
        EXPECT_EQ(L.Exchanges[I].ExtraField1, S.Exchanges[I].ExtraField1);
        EXPECT_EQ(L.Exchanges[I].ExtraField2, S.Exchanges[I].ExtraField2);
        EXPECT_EQ(L.Exchanges[I].Enabled, S.Exchanges[I].Enabled);
        EXPECT_EQ(L.Exchanges[I].BaseURL, S.Exchanges[I].BaseURL);
        EXPECT_EQ(L.Exchanges[I].Passphrase, S.Exchanges[I].Passphrase);
        EXPECT_EQ(L.Exchanges[I].API, S.Exchanges[I].API);
    }
    EXPECT_EQ(L.FIAT, S.FIAT);
    EXPECT_EQ(L.CoinValueSym, 1);
    EXPECT_EQ(L.CoinValueMode, 2);
    EXPECT_EQ(L.ChartMode, 4);
    EXPECT_FALSE(L.HideSmallValues);
    EXPECT_EQ(L.ExportMode, 1);
    EXPECT_EQ(L.ExportTimeMode, 3);
    EXPECT_EQ(L.TaxFreeMonths, 24);
    EXPECT_DOUBLE_EQ(L.FromDate, S.FromDate);
    EXPECT_DOUBLE_EQ(L.ToDate, S.ToDate);
    EXPECT_EQ(L.DefaultFileName, S.DefaultFileName);
    EXPECT_EQ(L.Order, 1);
    EXPECT_FALSE(L.OpenFile);
    EXPECT_TRUE(L.DoLog);
    EXPECT_EQ(L.PriceServiceURL, S.PriceServiceURL);
    EXPECT_EQ(L.FallbackMarketDataURL, S.FallbackMarketDataURL);
    EXPECT_EQ(L.PriceServiceAPIKey, S.PriceServiceAPIKey);

    const QByteArray Text = ReadAll(Name);
    // Exchange 3's API key reads key3 in plain text, so it must appear only encrypted.
    EXPECT_FALSE(Text.contains("key3")) << "secrets are stored encrypted";
    // Pairs are stored in plain text under the Symbols element.
    EXPECT_TRUE(Text.contains("<Symbols>ETHBTC,LTCBTC3</Symbols>"));
    EXPECT_FALSE(Text.contains("<BaseURL>https://api.binance")) << "a default host is not written";
    EXPECT_FALSE(Text.contains("kucoin-phrase")) << "the passphrase is stored encrypted";
    EXPECT_TRUE(Text.contains("<API>legacy</API>"));
    EXPECT_TRUE(Text.contains("<API>current</API>"));
    // Only the exchanges with a choice record it, only KuCoin has a passphrase.
    EXPECT_EQ(Text.count("<API>"), 4);
    EXPECT_EQ(Text.count("<Passphrase>"), 1);
}

TEST(SettingsSchema, ClearedFieldsStayClearedAndFileIsOwnerOnly) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    // An empty result from SaveToFile means the write succeeded.
    ASSERT_TRUE(SaveToFile(Name, "<xml><config/></xml>").isEmpty());
    // Start with a file readable by group and others, so the write has to narrow the permissions.
    QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    TSettings S = DefaultSettings(QRect(0, 0, 825, 810), QStringLiteral("€"));
    S.Exchanges[exBinance].Pairs = QStringLiteral("ETHBTC");
    S.Exchanges[exBinance].SecretKey = QStringLiteral("secret");
    WriteSettings(Name, S);
    // After the write no read or write bit remains for group or others.
    EXPECT_EQ(QFile::permissions(Name) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    S.Exchanges[exBinance].Pairs.clear();
    S.Exchanges[exBinance].SecretKey.clear();
    // This write must replace what the first one stored; a stale element would bring back ETHBTC
    // and the old secret.
    WriteSettings(Name, S);
    const TSettings L = ReadSettings(Name, S, Display);
    EXPECT_EQ(L.Exchanges[exBinance].Pairs, QString());
    EXPECT_EQ(L.Exchanges[exBinance].SecretKey, QString());
}

TEST(SettingsSchema, UnknownElementsAndBadValuesSurvive) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    // Extra is an element the schema does not know, ChartMode holds text that is not a number, and
    // X lies past the display's width.
    ASSERT_TRUE(SaveToFile(Name, "<xml><config><Extra><Keep>1</Keep></Extra><Data><ChartMode>x</ChartMode>"
                                 "</Data><UI><X>5000</X></UI></config></xml>")
                    .isEmpty());
    const TSettings Defaults = DefaultSettings(QRect(10, 10, 825, 810), QStringLiteral("€"));
    const TSettings S = ReadSettings(Name, Defaults, Display);
    // The bad ChartMode falls back to the default of 1.
    EXPECT_EQ(S.ChartMode, 1);
    EXPECT_EQ(S.Window, Defaults.Window); // off the display: ignored
    WriteSettings(Name, S);
    // Rewriting the file keeps the unknown element, so unknown parts are carried over.
    EXPECT_TRUE(ReadAll(Name).contains("<Keep>1</Keep>"));
}

TEST(SettingsSchema, PriceSourceWithoutAStoredChoice) {
    // Users who set up the price service keep it; everyone else gets the source that needs no key.
    struct Case {
        const char* Data; // the config/Data element's content
        const char* Source;
        bool Stored;
    };
    // Without a stored choice, a price service key or URL selects the keyed service and anything
    // else the public one; a stored valid choice wins over a key, and an unknown stored value
    // falls back to public and counts as not stored.
    const Case Cases[] = {
        {"", "public", false},
        {"<PriceServiceAPIKey>%1</PriceServiceAPIKey>", "cryptocompare", false},
        {"<PriceServiceURL>http://127.0.0.1:9</PriceServiceURL>", "cryptocompare", false},
        {"<PriceSource>public</PriceSource><PriceServiceAPIKey>%1</PriceServiceAPIKey>", "public", true},
        {"<PriceSource>cryptocompare</PriceSource>", "cryptocompare", true},
        {"<PriceSource>guess</PriceSource>", "public", false},
    };
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("config.xml"));
    for (const Case& C : Cases) {
        // The placeholder becomes the encrypted form of a key, as a written file would hold it.
        const QString Data = QString::fromLatin1(C.Data).replace(QStringLiteral("%1"),
                                                                 EncryptConfigValue(QStringLiteral("key")));
        // The same file is rewritten for each case.
        WriteAll(File,
                 (QStringLiteral("<xml><config><Data>") + Data + QStringLiteral("</Data></config></xml>"))
                     .toUtf8());
        const TSettings S = ReadStoredSettings(File);
        EXPECT_EQ(S.PriceSource, QString::fromLatin1(C.Source)) << C.Data;
        EXPECT_EQ(S.PriceSourceStored, C.Stored) << C.Data;
    }
}

TEST(SettingsSchema, WithoutAKeyringSecretsStayEncryptedInTheFile) {
    // No session bus in the tests: the desktop keyring does not answer.
    TKeyring Desktop;
    EXPECT_FALSE(Desktop.Available());
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    TSettings S;
    S.Exchanges[exKraken].APIKey = QStringLiteral("kraken-key");
    // With no keyring, the write reports the config file as the place.
    EXPECT_EQ(WriteSettings(Name, S, &Desktop), TSecretPlace::ConfigFile);
    // Moving fails the same way and leaves the secrets in the file.
    EXPECT_EQ(MoveSecretsToKeyring(Name, Desktop), TSecretPlace::ConfigFile);
    const TSettings Read = ReadStoredSettings(Name, &Desktop);
    EXPECT_EQ(Read.SecretPlace, TSecretPlace::ConfigFile);
    EXPECT_EQ(Read.Exchanges[exKraken].APIKey, QStringLiteral("kraken-key"));
    // The key appears only encrypted, and no Secrets element is written.
    EXPECT_FALSE(ReadAll(Name).contains("kraken-key"));
    EXPECT_FALSE(ReadAll(Name).contains("<Secrets>"));
    // This text is what the About page shows for this place.
    EXPECT_EQ(SecretPlaceText(Read.SecretPlace),
              QStringLiteral("Secrets are stored in config.xml (no keyring found)"));
}

TEST(SettingsSchema, AKeyringThatStopsAnsweringLosesNothing) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    TMemoryKeyring Keyring;
    TSettings S;
    S.Exchanges[exKraken].APIKey = QStringLiteral("kraken-key");
    S.PriceServiceAPIKey = QStringLiteral("price-key");
    EXPECT_EQ(WriteSettings(Name, S, &Keyring), TSecretPlace::Keyring);
    // The memory keyring uses the same exchange/field entry names.
    EXPECT_EQ(Keyring.Entries[QStringLiteral("Kraken/APIKey")], QStringLiteral("kraken-key"));

    // A remote shell: the file records the keyring, which does not answer.
    Keyring.Answers = false;
    TSettings Read = ReadStoredSettings(Name, &Keyring);
    // A file that records the keyring, read while the keyring does not answer, gives Unavailable
    // and empty secrets instead of failing.
    EXPECT_EQ(Read.SecretPlace, TSecretPlace::Unavailable);
    EXPECT_EQ(Read.Exchanges[exKraken].APIKey, QString());
    Read.FIAT = QStringLiteral("CHF");
    Read.Exchanges[exKraken].APIKey = QStringLiteral("typed-meanwhile");
    WriteSettings(Name, Read,
                  &Keyring); // the other settings are written, secrets neither written nor cleared
    TExchangeSettings Kraken = Read.Exchanges[exKraken];
    // A single exchange write with the Unavailable place must not put the typed key into the file
    // either.
    WriteExchangeSettings(Name, exKraken, Kraken, {&Keyring, Read.SecretPlace});
    // Neither write placed an API key in the file.
    EXPECT_FALSE(ReadAll(Name).contains("<APIKey>"));

    Keyring.Answers = true;
    const TSettings Later = ReadStoredSettings(Name, &Keyring);
    // Once the keyring answers, the stored key is back and not replaced by the value typed
    // meanwhile, while the FIAT change was kept.
    EXPECT_EQ(Later.SecretPlace, TSecretPlace::Keyring);
    EXPECT_EQ(Later.FIAT, QStringLiteral("CHF"));
    EXPECT_EQ(Later.Exchanges[exKraken].APIKey, QStringLiteral("kraken-key"));
    EXPECT_EQ(Later.PriceServiceAPIKey, QStringLiteral("price-key"));

    // Settings read from the file before the keyring answered are written to it once it does; a
    // keyring that refuses a value leaves the file as it was.
    TSettings Fresh;
    Fresh.Exchanges[exBinance].APIKey = QStringLiteral("binance-key");
    const QString Other = Dir.filePath(QStringLiteral("other.xml"));
    // Written without a keyring, so other.xml holds its secret encrypted.
    WriteSettings(Other, Fresh);
    const QByteArray Before = ReadAll(Other);
    Keyring.Answers = false;
    // The keyring cannot take the secret, so the move reports the config file and the file stays
    // byte for byte the same.
    EXPECT_EQ(MoveSecretsToKeyring(Other, Keyring), TSecretPlace::ConfigFile);
    EXPECT_EQ(ReadAll(Other), Before);
}

TEST(SettingsSchema, ASecretTheKeyringRefusesCostsNoOtherSetting) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("config.xml"));
    // Refuses only the one secret-key entry; every other write goes into the memory entries.
    struct TRefusing : TMemoryKeyring {
        bool Write(const QString& Entry, const QString& Value) override {
            // The user cancels the keyring's prompt for the Binance secret.
            return Entry != QStringLiteral("Binance/SecretKey") && TMemoryKeyring::Write(Entry, Value);
        }
    } Keyring;
    TSettings S;
    S.Exchanges[exBinance].APIKey = QStringLiteral("binance-key");
    S.Exchanges[exBinance].SecretKey = QStringLiteral("binance-secret");
    S.Exchanges[exBinance].Pairs = QStringLiteral("ETHBTC");
    S.Order = 2;
    S.DoLog = true;
    // The refusal is thrown only after the other settings have been written, as the reads below
    // show.
    try {
        WriteSettings(Name, S, &Keyring);
        ADD_FAILURE() << "the refusal must be said";
    } catch (const TSecretsRefused& Error) {
        EXPECT_EQ(
            QString::fromUtf8(Error.what()),
            QStringLiteral("The desktop keyring did not take the Binance secret: it is not saved; every "
                           "other setting is"));
        // Entries names each refused entry, here just the one.
        EXPECT_EQ(Error.Entries, QStringList{QStringLiteral("Binance/SecretKey")});
    }
    const TSettings Read = ReadStoredSettings(Name, &Keyring);
    EXPECT_EQ(Read.Exchanges[exBinance].Pairs, QStringLiteral("ETHBTC"));
    EXPECT_EQ(Read.Exchanges[exBinance].APIKey, QStringLiteral("binance-key"));
    EXPECT_EQ(Read.Order, 2);
    EXPECT_TRUE(Read.DoLog);
    // The refused secret was not written to the file in any plain form.
    EXPECT_FALSE(ReadAll(Name).contains("binance-secret"));

    // The user keeps it in config.xml instead: encrypted there, read from there, and not offered to the
    // keyring again until it changes.
    KeepSecretsInConfigFile(Name, S, {QStringLiteral("Binance/SecretKey")});
    EXPECT_FALSE(ReadAll(Name).contains("binance-secret"));
    EXPECT_EQ(ReadStoredSettings(Name, &Keyring).Exchanges[exBinance].SecretKey,
              QStringLiteral("binance-secret"));
    // Unchanged, the kept secret is not offered to the keyring, so no refusal is thrown.
    EXPECT_NO_THROW(WriteSettings(Name, S, &Keyring));
    EXPECT_EQ(ReadStoredSettings(Name, &Keyring).Exchanges[exBinance].SecretKey,
              QStringLiteral("binance-secret"));
    S.Exchanges[exBinance].SecretKey = QStringLiteral("new-secret");
    // A changed secret is offered again and refused again, and the value kept earlier stays.
    EXPECT_THROW(WriteSettings(Name, S, &Keyring), TSecretsRefused);
    EXPECT_EQ(ReadStoredSettings(Name, &Keyring).Exchanges[exBinance].SecretKey,
              QStringLiteral("binance-secret"));
}
