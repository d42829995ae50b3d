#include "settings/SettingsSchema.h"

#include "settings/SecretEncryption.h"
#include "settings/XMLConfigFile.h"
#include "util/GeneralHelpers.h"

#include <QLocale>
#include <stdexcept>
#include <vector>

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
    {u"Passphrase", &TExchangeSettings::Passphrase, true},
};

const QString SecretsSection = QStringLiteral("Secrets");
const QString KeyringPlace = QStringLiteral("keyring");

// One secret: its element in config.xml (Path/Element) and its keyring entry.
struct TSecretRef {
    QString Path, Element, Entry;
    QString* Value;
    // Written to config.xml even when empty (the fields every exchange element has).
    bool AlwaysInFile;
};

void AddExchangeSecrets(std::vector<TSecretRef>& Out, int Index, TExchangeSettings& E) {
    for (const TStoredExchangeField& F : kExchangeFields)
        if (F.Encrypted) {
            const QString Element = QString::fromUtf16(F.Name);
            Out.push_back({ExchangePath(Index), Element, SecretEntryName(Index, Element), &(E.*F.Member),
                           Element != QStringLiteral("Passphrase")});
        }
}

std::vector<TSecretRef> AllSecrets(TSettings& S) {
    std::vector<TSecretRef> Out;
    for (int I = 0; I < ExchangeCount; ++I)
        AddExchangeSecrets(Out, I, S.Exchanges[I]);
    Out.push_back({QStringLiteral("config/") + Data, QStringLiteral("PriceServiceAPIKey"),
                   SecretEntryName(-1, QStringLiteral("APIKey")), &S.PriceServiceAPIKey, false});
    return Out;
}

bool RecordsKeyring(const TXMLConfigFile& Store) {
    return Store.ReadString(SecretsSection, QStringLiteral("Store"), QString()) == KeyringPlace;
}

QString ReadFileSecret(const TXMLConfigFile& Store, const TSecretRef& R) {
    return DecryptConfigValue(Store.SelectXPath(R.Path + u'/' + R.Element));
}

// Reads every secret from the keyring; Unavailable, and all empty, when one read gets no answer. A
// secret the keyring does not hold but the file does was kept there by the user's choice when the
// keyring refused it.
TSecretPlace ReadKeyringSecrets(const TXMLConfigFile& Store, std::vector<TSecretRef>& Secrets,
                                TSecretStore* Keyring) {
    bool Answered = Keyring != nullptr;
    for (TSecretRef& R : Secrets) {
        if (!Answered)
            break;
        const TSecretStore::TRead Got = Keyring->Read(R.Entry, *R.Value);
        if (Got == TSecretStore::TRead::Failed)
            Answered = false;
        else if (Got == TSecretStore::TRead::NotFound && Store.PathExists(R.Path + u'/' + R.Element))
            *R.Value = ReadFileSecret(Store, R);
    }
    if (Answered)
        return TSecretPlace::Keyring;
    for (TSecretRef& R : Secrets)
        R.Value->clear();
    return TSecretPlace::Unavailable;
}

// Copies the secrets in the file into the keyring, then removes them from the file and records the
// keyring; false, with the file untouched, when the keyring does not take one.
bool MoveFileSecrets(TXMLConfigFile& Store, TSecretStore& Keyring) {
    TSettings Scratch;
    std::vector<TSecretRef> Secrets = AllSecrets(Scratch);
    for (TSecretRef& R : Secrets)
        if (Store.PathExists(R.Path + u'/' + R.Element) && !Keyring.Write(R.Entry, ReadFileSecret(Store, R)))
            return false;
    for (const TSecretRef& R : Secrets)
        if (Store.PathExists(R.Path + u'/' + R.Element))
            Store.DeleteNode(R.Path, R.Element);
    Store.WriteString(SecretsSection, QStringLiteral("Store"), KeyringPlace);
    return true;
}

// Where the secrets of this write go.
TSecretPlace SecretTarget(TXMLConfigFile& Store, const TSecretAccess& Access) {
    if (Access.ReadPlace == TSecretPlace::Unavailable)
        return TSecretPlace::Unavailable; // what was read is not the user's secrets: never written
    const bool Answers = Access.Keyring && Access.Keyring->Available();
    if (RecordsKeyring(Store))
        return Answers ? TSecretPlace::Keyring : TSecretPlace::Unavailable;
    return Answers && MoveFileSecrets(Store, *Access.Keyring) ? TSecretPlace::Keyring
                                                              : TSecretPlace::ConfigFile;
}

} // namespace

QString SecretPlaceText(TSecretPlace Place) {
    switch (Place) {
    case TSecretPlace::Keyring:
        return QStringLiteral("Secrets are stored in the desktop keyring");
    case TSecretPlace::Unavailable:
        return QStringLiteral("Secrets are in the desktop keyring, which does not answer now: exchange "
                              "updates wait for it, and secrets typed now are not saved");
    case TSecretPlace::ConfigFile:
        break;
    }
    return QStringLiteral("Secrets are stored in config.xml (no keyring found)");
}

QString SecretEntryName(int Exchange, const QString& Field) {
    return (Exchange < 0 ? QStringLiteral("PriceService") : ExchangeInfos()[Exchange].Name) + u'/' + Field;
}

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

TSettings ReadSettings(const QString& FileName, const TSettings& Defaults, const QRect& Display,
                       TSecretStore* Keyring) {
    const TXMLConfigFile Store(FileName, Header);
    TSettings S = Defaults;
    const QRect Stored(Store.ReadInteger(UI, QStringLiteral("X"), Defaults.Window.x()),
                       Store.ReadInteger(UI, QStringLiteral("Y"), Defaults.Window.y()),
                       Store.ReadInteger(UI, QStringLiteral("Width"), Defaults.Window.width()),
                       Store.ReadInteger(UI, QStringLiteral("Height"), Defaults.Window.height()));
    if (WindowFitsDisplay(Stored, Display))
        S.Window = Stored;
    S.Maximized = Store.ReadBool(UI, QStringLiteral("Maximized"), Defaults.Maximized);
    S.Page = Store.ReadInteger(UI, QStringLiteral("Page"), Defaults.Page);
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
    S.FallbackMarketDataURL =
        Store.ReadString(Data, QStringLiteral("FallbackMarketDataURL"), QString()).trimmed();
    const QString Source = Store.ReadString(Data, QStringLiteral("PriceSource"), QString()).trimmed();
    S.PriceSourceStored = Source == PublicPriceSourceName || Source == PaidPriceSourceName;
    S.PriceSource = S.PriceSourceStored ? Source : FirstPriceSource(S);
    S.ExportMode = Store.ReadInteger(Export, QStringLiteral("Mode"), Defaults.ExportMode);
    S.ExportTimeMode = Store.ReadInteger(Export, QStringLiteral("TimeMode"), Defaults.ExportTimeMode);
    S.TaxFreeMonths = Store.ReadInteger(Export, QStringLiteral("TaxFreeMonths"), Defaults.TaxFreeMonths);
    S.FromDate = Store.ReadDateTime(Export, QStringLiteral("FromDate"), Defaults.FromDate);
    S.ToDate = Store.ReadDateTime(Export, QStringLiteral("ToDate"), Defaults.ToDate);
    S.Order = Store.ReadInteger(Export, QStringLiteral("Order"), Defaults.Order);
    S.Transfers = Store.ReadBool(Export, QStringLiteral("Transfers"), Defaults.Transfers);
    S.Lots = Store.ReadInteger(Export, QStringLiteral("Lots"), Defaults.Lots) == 1 ? 1 : 0;
    S.NoTaxFree = Store.ReadBool(Export, QStringLiteral("NoTaxFree"), Defaults.NoTaxFree);
    S.ExemptBelow = Store.ReadString(Export, QStringLiteral("ExemptBelow"), Defaults.ExemptBelow).trimmed();
    S.DefaultFileName = Store.ReadString(Export, QStringLiteral("DefaultFileName"), Defaults.DefaultFileName);
    S.OpenFile = Store.ReadBool(Export, QStringLiteral("OpenFile"), Defaults.OpenFile);
    S.DoLog = Store.ReadBool(Expert, QStringLiteral("doLog"), Defaults.DoLog);
    if (RecordsKeyring(Store)) {
        std::vector<TSecretRef> Secrets = AllSecrets(S);
        S.SecretPlace = ReadKeyringSecrets(Store, Secrets, Keyring);
    }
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
// Writes the secrets of one write where SecretTarget says.
class TSecretWriter {
  public:
    TSecretWriter(TXMLConfigFile& Store, const TSecretAccess& Access)
        : fStore(Store), fKeyring(Access.Keyring), fPlace(SecretTarget(Store, Access)) {}

    void Write(const QString& Path, const QString& Element, const QString& Entry, bool AlwaysInFile,
               const QString& Value) {
        const bool InFile = fStore.PathExists(Path + u'/' + Element);
        switch (fPlace) {
        case TSecretPlace::ConfigFile:
            if (AlwaysInFile || !Value.isEmpty() || InFile) {
                fStore.ForceNodes(Path);
                WriteField(fStore, Path, Element, EncryptConfigValue(Value));
            }
            break;
        case TSecretPlace::Keyring:
            // Kept in the file by the user's choice: stays there until it changes, without asking the
            // keyring (which refused it) again at every write.
            if (InFile && !Value.isEmpty() &&
                DecryptConfigValue(fStore.SelectXPath(Path + u'/' + Element)) == Value)
                break;
            // A refusal (a prompt cancelled, a locked keyring) costs that secret only: the rest of the
            // file is written, and what the file held of it stays.
            if (!fKeyring->Write(Entry, Value))
                fRefused << Entry;
            else if (InFile)
                fStore.DeleteNode(Path, Element);
            break;
        case TSecretPlace::Unavailable:
            break; // neither written nor cleared
        }
    }

    TSecretPlace Place() const { return fPlace; }

    // After the file was written: says which secrets the keyring refused, in words.
    void ThrowIfRefused() const {
        if (fRefused.isEmpty())
            return;
        QStringList Named;
        for (const QString& Entry : fRefused)
            Named << SecretInWords(Entry);
        throw TSecretsRefused(QStringLiteral("The desktop keyring did not take %1: %2 not saved; every other "
                                             "setting is")
                                  .arg(Named.join(QStringLiteral(", ")), Named.size() == 1
                                                                             ? QStringLiteral("it is")
                                                                             : QStringLiteral("they are")),
                              fRefused);
    }

  private:
    // "Binance/SecretKey" → "the Binance secret"; "PriceService/APIKey" → "the price-service key".
    static QString SecretInWords(const QString& Entry) {
        const QString Owner = Entry.section(u'/', 0, 0);
        const QString Field = Entry.section(u'/', 1);
        const QString What = Field == QStringLiteral("APIKey")           ? QStringLiteral("key")
                             : Field == QStringLiteral("SecretKey")      ? QStringLiteral("secret")
                             : Field == QStringLiteral("Passphrase")     ? QStringLiteral("pass phrase")
                             : Field.startsWith(QStringLiteral("Extra")) ? QStringLiteral("extra field")
                                                                         : Field;
        return QStringLiteral("the %1 %2")
            .arg(Owner == QStringLiteral("PriceService") ? QStringLiteral("price-service") : Owner, What);
    }
    TXMLConfigFile& fStore;
    TSecretStore* fKeyring;
    TSecretPlace fPlace;
    QStringList fRefused;
};

void WriteExchangeElement(TXMLConfigFile& Store, int Index, const TExchangeSettings& E,
                          TSecretWriter& Secrets) {
    const QString Path = ExchangePath(Index);
    Store.ForceNodes(Path);
    for (const TStoredExchangeField& F : kExchangeFields) {
        const QString Element = QString::fromUtf16(F.Name);
        if (F.Encrypted)
            // The passphrase only where it is used or was stored, so that the other elements stay
            // as they were.
            Secrets.Write(Path, Element, SecretEntryName(Index, Element),
                          Element != QStringLiteral("Passphrase"), E.*F.Member);
        else
            WriteField(Store, Path, Element, E.*F.Member);
    }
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

void WritePriceService(TXMLConfigFile& Store, const TSettings& S, TSecretWriter& Secrets) {
    Store.WriteString(Data, QStringLiteral("PriceSource"), S.PriceSource);
    WriteOptionalText(Store, QStringLiteral("PriceServiceURL"), S.PriceServiceURL);
    WriteOptionalText(Store, QStringLiteral("MarketDataURL"), S.MarketDataURL);
    WriteOptionalText(Store, QStringLiteral("FXRatesURL"), S.FXRatesURL);
    WriteOptionalText(Store, QStringLiteral("FallbackMarketDataURL"), S.FallbackMarketDataURL);
    Secrets.Write(QStringLiteral("config/") + Data, QStringLiteral("PriceServiceAPIKey"),
                  SecretEntryName(-1, QStringLiteral("APIKey")), false, S.PriceServiceAPIKey);
}
} // namespace

void WriteExchangeSettings(const QString& FileName, int Index, const TExchangeSettings& E,
                           const TSecretAccess& Access) {
    TXMLConfigFile Store(FileName, Header);
    TSecretWriter Secrets(Store, Access);
    WriteExchangeElement(Store, Index, E, Secrets);
    Store.UpdateFile(false);
    Secrets.ThrowIfRefused();
}

void WritePriceSettings(const QString& FileName, const TSettings& S, const TSecretAccess& Access) {
    TXMLConfigFile Store(FileName, Header);
    TSecretWriter Secrets(Store, Access);
    WritePriceService(Store, S, Secrets);
    Store.UpdateFile(false);
    Secrets.ThrowIfRefused();
}

void KeepSecretsInConfigFile(const QString& FileName, const TSettings& S, const QStringList& Entries) {
    TXMLConfigFile Store(FileName, Header);
    TSettings Copy = S;
    for (const TSecretRef& R : AllSecrets(Copy))
        if (Entries.contains(R.Entry)) {
            Store.ForceNodes(R.Path);
            WriteField(Store, R.Path, R.Element, EncryptConfigValue(*R.Value));
        }
    Store.UpdateFile(false);
}

TSecretPlace MoveSecretsToKeyring(const QString& FileName, TSecretStore& Keyring) {
    TXMLConfigFile Store(FileName, Header);
    if (RecordsKeyring(Store))
        return Keyring.Available() ? TSecretPlace::Keyring : TSecretPlace::Unavailable;
    if (!Keyring.Available() || !MoveFileSecrets(Store, Keyring))
        return TSecretPlace::ConfigFile;
    Store.UpdateFile(false);
    return TSecretPlace::Keyring;
}

QString FirstPriceSource(const TSettings& S) {
    // Whoever set up the price service keeps it; everyone else gets the source that needs no key.
    return !S.PriceServiceAPIKey.isEmpty() || !S.PriceServiceURL.isEmpty() ? PaidPriceSourceName
                                                                           : PublicPriceSourceName;
}

TSettings ReadStoredSettings(const QString& FileName, TSecretStore* Keyring) {
    const QRect Everywhere(-(1 << 29), -(1 << 29), 1 << 30, 1 << 30);
    return ReadSettings(FileName, DefaultSettings(QRect(), QLocale().currencySymbol(QLocale::CurrencySymbol)),
                        Everywhere, Keyring);
}

TSecretPlace WriteSettings(const QString& FileName, const TSettings& S, TSecretStore* Keyring) {
    TXMLConfigFile Store(FileName, Header);
    TSecretWriter Secrets(Store, {Keyring, S.SecretPlace});
    Store.WriteInteger(UI, QStringLiteral("X"), S.Window.x());
    Store.WriteInteger(UI, QStringLiteral("Y"), S.Window.y());
    Store.WriteInteger(UI, QStringLiteral("Width"), S.Window.width());
    Store.WriteInteger(UI, QStringLiteral("Height"), S.Window.height());
    Store.WriteBool(UI, QStringLiteral("Maximized"), S.Maximized);
    Store.WriteInteger(UI, QStringLiteral("Page"), S.Page);
    for (size_t G = 0; G < GridSectionNames.size(); ++G)
        for (size_t C = 0; C < S.ColumnWidths[G].size(); ++C)
            Store.WriteInteger(GridSectionNames[G], ColumnKey(static_cast<int>(C)), S.ColumnWidths[G][C]);
    for (int I = 0; I < ExchangeCount; ++I)
        WriteExchangeElement(Store, I, S.Exchanges[I], Secrets);
    Store.WriteString(Data, QStringLiteral("FIAT"), S.FIAT);
    Store.WriteInteger(Data, QStringLiteral("CoinValueSym"), S.CoinValueSym);
    Store.WriteInteger(Data, QStringLiteral("CoinValueMode"), S.CoinValueMode);
    Store.WriteInteger(Data, QStringLiteral("ChartMode"), S.ChartMode);
    Store.WriteBool(Data, QStringLiteral("HideSmallValues"), S.HideSmallValues);
    WritePriceService(Store, S, Secrets);
    Store.WriteInteger(Export, QStringLiteral("Mode"), S.ExportMode);
    Store.WriteInteger(Export, QStringLiteral("TimeMode"), S.ExportTimeMode);
    Store.WriteInteger(Export, QStringLiteral("TaxFreeMonths"), S.TaxFreeMonths);
    Store.WriteDateTime(Export, QStringLiteral("FromDate"), S.FromDate);
    Store.WriteDateTime(Export, QStringLiteral("ToDate"), S.ToDate);
    Store.WriteString(Export, QStringLiteral("DefaultFileName"), S.DefaultFileName);
    Store.WriteInteger(Export, QStringLiteral("Order"), S.Order);
    Store.WriteBool(Export, QStringLiteral("Transfers"), S.Transfers);
    Store.WriteInteger(Export, QStringLiteral("Lots"), S.Lots);
    Store.WriteBool(Export, QStringLiteral("NoTaxFree"), S.NoTaxFree);
    Store.WriteString(Export, QStringLiteral("ExemptBelow"), S.ExemptBelow);
    Store.WriteBool(Export, QStringLiteral("OpenFile"), S.OpenFile);
    Store.WriteBool(Expert, QStringLiteral("doLog"), S.DoLog);
    Store.UpdateFile(false);
    Secrets.ThrowIfRefused();
    return Secrets.Place();
}
