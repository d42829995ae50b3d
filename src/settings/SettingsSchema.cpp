#include "settings/SettingsSchema.h"

#include "settings/SecretEncryption.h"
#include "settings/XMLConfigFile.h"
#include "util/GeneralHelpers.h"

#include <QLocale>

namespace {

const QString& Header = ConfigFileHeader;
const QString UI = QStringLiteral("UI");
const QString Data = QStringLiteral("Data");
const QString Export = QStringLiteral("Export");
const QString Expert = QStringLiteral("Expert");

QString ExchangePath(int Index) {
    return QStringLiteral("config/exchanges/") + ExchangeInfos()[Index].Name;
}

QString ColumnKey(int Column) {
    return QStringLiteral("Column%1Width").arg(Column);
}

// The text fields of an exchange's element; all but the pairs are stored encrypted.
struct TStoredExchangeField {
    const char16_t* Name;
    QString TExchangeSettings::*Member;
    bool Encrypted;
};
constexpr TStoredExchangeField kExchangeFields[] = {
    {u"Symbols", &TExchangeSettings::Pairs, false},
    {u"APIKey", &TExchangeSettings::APIKey, true},
    {u"SecretKey", &TExchangeSettings::SecretKey, true},
    {u"ExtraField1", &TExchangeSettings::ExtraField1, true},
    {u"ExtraField2", &TExchangeSettings::ExtraField2, true},
};

} // namespace

void ApplyExchangeSettings(const TExchangeSettings& Stored, TExchangeData& Exchange) {
    Exchange.SetPairs(Stored.Pairs);
    Exchange.SetAPIKey(Stored.APIKey);
    Exchange.SetSecretKey(Stored.SecretKey);
    Exchange.SetExtraField1(Stored.ExtraField1);
    Exchange.SetExtraField2(Stored.ExtraField2);
    Exchange.SetPassphrase(Stored.Passphrase);
    Exchange.SetAPI(Stored.API);
    Exchange.SetEnabled(Stored.Enabled);
}

QString DefaultFIATFromSign(const QString& Sign) {
    const QString Code = CurrencySignToCode(Sign);
    return Code.size() < 3 ? QStringLiteral("EUR") : Code;
}

TSettings DefaultSettings(const QRect& Window, const QString& SystemCurrencySign) {
    TSettings S;
    S.Window = Window;
    S.FIAT = DefaultFIATFromSign(SystemCurrencySign);
    S.FromDate = S.ToDate = NowLocal();
    return S;
}

bool WindowFitsDisplay(const QRect& Window, const QRect& Display) {
    const int Right = Display.x() + Display.width();
    const int Bottom = Display.y() + Display.height();
    auto Inside = [&](int X, int Y) {
        return X >= Display.x() && X < Right && Y >= Display.y() && Y < Bottom;
    };
    return Inside(Window.x(), Window.y()) &&
           Inside(Window.x() + Window.width(), Window.y() + Window.height());
}

int TaxFreeMonthsFromText(const QString& Text) {
    bool Ok = false;
    const int Months = Text.trimmed().toInt(&Ok);
    return Ok ? Months : 12;
}

TSettings ReadSettings(const QString& FileName, const TSettings& Defaults, const QRect& Display) {
    const TXMLConfigFile Store(FileName, Header);
    TSettings S = Defaults;
    const QRect Stored(Store.ReadInteger(UI, QStringLiteral("X"), Defaults.Window.x()),
                       Store.ReadInteger(UI, QStringLiteral("Y"), Defaults.Window.y()),
                       Store.ReadInteger(UI, QStringLiteral("Width"), Defaults.Window.width()),
                       Store.ReadInteger(UI, QStringLiteral("Height"), Defaults.Window.height()));
    if (WindowFitsDisplay(Stored, Display))
        S.Window = Stored;
    for (size_t G = 0; G < GridSectionNames.size(); ++G)
        for (size_t C = 0; C < S.ColumnWidths[G].size(); ++C)
            S.ColumnWidths[G][C] = Store.ReadInteger(GridSectionNames[G], ColumnKey(static_cast<int>(C)),
                                                     Defaults.ColumnWidths[G][C]);
    for (int I = 0; I < ExchangeCount; ++I) {
        const QString Path = ExchangePath(I) + u'/';
        TExchangeSettings& E = S.Exchanges[I];
        for (const TStoredExchangeField& F : kExchangeFields) {
            const QString Stored = Store.SelectXPath(Path + QString::fromUtf16(F.Name));
            E.*F.Member = F.Encrypted ? DecryptConfigValue(Stored) : Stored;
        }
        E.Passphrase = DecryptConfigValue(Store.SelectXPath(Path + QStringLiteral("Passphrase")));
        E.Enabled = Store.SelectXPathBool(Path + QStringLiteral("Enabled"), true);
        E.BaseURL = Store.SelectXPath(Path + QStringLiteral("BaseURL")).trimmed();
        E.API = ExchangeAPIFromName(Store.SelectXPath(Path + QStringLiteral("API")));
    }
    S.FIAT = Store.ReadString(Data, QStringLiteral("FIAT"), Defaults.FIAT);
    S.CoinValueSym = Store.ReadInteger(Data, QStringLiteral("CoinValueSym"), Defaults.CoinValueSym);
    S.CoinValueMode = Store.ReadInteger(Data, QStringLiteral("CoinValueMode"), Defaults.CoinValueMode);
    S.ChartMode = Store.ReadInteger(Data, QStringLiteral("ChartMode"), Defaults.ChartMode);
    S.HideSmallValues = Store.ReadBool(Data, QStringLiteral("HideSmallValues"), Defaults.HideSmallValues);
    S.PriceServiceURL = Store.ReadString(Data, QStringLiteral("PriceServiceURL"), QString()).trimmed();
    S.PriceServiceAPIKey =
        DecryptConfigValue(Store.ReadString(Data, QStringLiteral("PriceServiceAPIKey"), QString()));
    S.MarketDataURL = Store.ReadString(Data, QStringLiteral("MarketDataURL"), QString()).trimmed();
    S.FXRatesURL = Store.ReadString(Data, QStringLiteral("FXRatesURL"), QString()).trimmed();
    const QString Source = Store.ReadString(Data, QStringLiteral("PriceSource"), QString()).trimmed();
    S.PriceSourceStored = Source == PublicPriceSourceName || Source == PaidPriceSourceName;
    S.PriceSource = S.PriceSourceStored ? Source : FirstPriceSource(S);
    S.ExportMode = Store.ReadInteger(Export, QStringLiteral("Mode"), Defaults.ExportMode);
    S.ExportTimeMode = Store.ReadInteger(Export, QStringLiteral("TimeMode"), Defaults.ExportTimeMode);
    S.TaxFreeMonths = Store.ReadInteger(Export, QStringLiteral("TaxFreeMonths"), Defaults.TaxFreeMonths);
    S.FromDate = Store.ReadDateTime(Export, QStringLiteral("FromDate"), Defaults.FromDate);
    S.ToDate = Store.ReadDateTime(Export, QStringLiteral("ToDate"), Defaults.ToDate);
    S.Order = Store.ReadInteger(Export, QStringLiteral("Order"), Defaults.Order);
    S.DefaultFileName = Store.ReadString(Export, QStringLiteral("DefaultFileName"), Defaults.DefaultFileName);
    S.OpenFile = Store.ReadBool(Export, QStringLiteral("OpenFile"), Defaults.OpenFile);
    S.DoLog = Store.ReadBool(Expert, QStringLiteral("doLog"), Defaults.DoLog);
    return S;
}

namespace {
// Sets the element's text, also to empty: a field the user cleared must be cleared on disk, so that
// a removed secret does not come back at the next start.
void WriteField(TXMLConfigFile& Store, const QString& Path, const QString& Name, const QString& Value) {
    Store.WriteValue(Path, Name, Value);
    if (Value.isEmpty())
        Store.SetXPathText(Path + u'/' + Name, Value);
}
} // namespace

namespace {
void WriteExchangeElement(TXMLConfigFile& Store, int Index, const TExchangeSettings& E) {
    const QString Path = ExchangePath(Index);
    Store.ForceNodes(Path);
    for (const TStoredExchangeField& F : kExchangeFields)
        WriteField(Store, Path, QString::fromUtf16(F.Name),
                   F.Encrypted ? EncryptConfigValue(E.*F.Member) : E.*F.Member);
    // Only where it is used or was stored, so that the other elements stay as they were.
    if (!E.Passphrase.isEmpty() || Store.PathExists(Path + QStringLiteral("/Passphrase")))
        WriteField(Store, Path, QStringLiteral("Passphrase"), EncryptConfigValue(E.Passphrase));
    if (HasAPIChoice(Index) || Store.PathExists(Path + QStringLiteral("/API")))
        Store.WriteValue(Path, QStringLiteral("API"), ExchangeAPIName(E.API));
    Store.WriteBoolValue(Path, QStringLiteral("Enabled"), E.Enabled);
    if (!E.BaseURL.isEmpty())
        Store.WriteValue(Path, QStringLiteral("BaseURL"), E.BaseURL);
    else if (Store.PathExists(Path + QStringLiteral("/BaseURL")))
        Store.DeleteNode(Path, QStringLiteral("BaseURL"));
}

void WriteOptionalText(TXMLConfigFile& Store, const QString& Name, const QString& Value) {
    if (!Value.isEmpty())
        Store.WriteString(Data, Name, Value);
    else
        Store.DeleteValue(Data, Name);
}

void WritePriceService(TXMLConfigFile& Store, const TSettings& S) {
    Store.WriteString(Data, QStringLiteral("PriceSource"), S.PriceSource);
    WriteOptionalText(Store, QStringLiteral("PriceServiceURL"), S.PriceServiceURL);
    WriteOptionalText(Store, QStringLiteral("MarketDataURL"), S.MarketDataURL);
    WriteOptionalText(Store, QStringLiteral("FXRatesURL"), S.FXRatesURL);
    if (!S.PriceServiceAPIKey.isEmpty() || Store.ValueExists(Data, QStringLiteral("PriceServiceAPIKey")))
        Store.WriteString(Data, QStringLiteral("PriceServiceAPIKey"),
                          EncryptConfigValue(S.PriceServiceAPIKey));
}
} // namespace

void WriteExchangeSettings(const QString& FileName, int Index, const TExchangeSettings& E) {
    TXMLConfigFile Store(FileName, Header);
    WriteExchangeElement(Store, Index, E);
    Store.UpdateFile(false);
}

void WritePriceSettings(const QString& FileName, const TSettings& S) {
    TXMLConfigFile Store(FileName, Header);
    WritePriceService(Store, S);
    Store.UpdateFile(false);
}

QString FirstPriceSource(const TSettings& S) {
    // Whoever set up the price service keeps it; everyone else gets the source that needs no key.
    return !S.PriceServiceAPIKey.isEmpty() || !S.PriceServiceURL.isEmpty() ? PaidPriceSourceName
                                                                           : PublicPriceSourceName;
}

TSettings ReadStoredSettings(const QString& FileName) {
    const QRect Everywhere(-(1 << 29), -(1 << 29), 1 << 30, 1 << 30);
    return ReadSettings(FileName, DefaultSettings(QRect(), QLocale().currencySymbol(QLocale::CurrencySymbol)),
                        Everywhere);
}

void WriteSettings(const QString& FileName, const TSettings& S) {
    TXMLConfigFile Store(FileName, Header);
    Store.WriteInteger(UI, QStringLiteral("X"), S.Window.x());
    Store.WriteInteger(UI, QStringLiteral("Y"), S.Window.y());
    Store.WriteInteger(UI, QStringLiteral("Width"), S.Window.width());
    Store.WriteInteger(UI, QStringLiteral("Height"), S.Window.height());
    for (size_t G = 0; G < GridSectionNames.size(); ++G)
        for (size_t C = 0; C < S.ColumnWidths[G].size(); ++C)
            Store.WriteInteger(GridSectionNames[G], ColumnKey(static_cast<int>(C)), S.ColumnWidths[G][C]);
    for (int I = 0; I < ExchangeCount; ++I)
        WriteExchangeElement(Store, I, S.Exchanges[I]);
    Store.WriteString(Data, QStringLiteral("FIAT"), S.FIAT);
    Store.WriteInteger(Data, QStringLiteral("CoinValueSym"), S.CoinValueSym);
    Store.WriteInteger(Data, QStringLiteral("CoinValueMode"), S.CoinValueMode);
    Store.WriteInteger(Data, QStringLiteral("ChartMode"), S.ChartMode);
    Store.WriteBool(Data, QStringLiteral("HideSmallValues"), S.HideSmallValues);
    WritePriceService(Store, S);
    Store.WriteInteger(Export, QStringLiteral("Mode"), S.ExportMode);
    Store.WriteInteger(Export, QStringLiteral("TimeMode"), S.ExportTimeMode);
    Store.WriteInteger(Export, QStringLiteral("TaxFreeMonths"), S.TaxFreeMonths);
    Store.WriteDateTime(Export, QStringLiteral("FromDate"), S.FromDate);
    Store.WriteDateTime(Export, QStringLiteral("ToDate"), S.ToDate);
    Store.WriteString(Export, QStringLiteral("DefaultFileName"), S.DefaultFileName);
    Store.WriteInteger(Export, QStringLiteral("Order"), S.Order);
    Store.WriteBool(Export, QStringLiteral("OpenFile"), S.OpenFile);
    Store.WriteBool(Expert, QStringLiteral("doLog"), S.DoLog);
    Store.UpdateFile(false);
}
