#include "import/CsvLayouts.h"

#include "settings/SettingsSchema.h"
#include "settings/XMLConfigFile.h"
#include "util/CsvReader.h"

#include <algorithm>

namespace {
const QString Section = QStringLiteral("CsvLayouts");

// Field assignments as one text: "Field=Column" items joined by "|", which no field name holds.
constexpr QChar kSep = u'|';

QString JoinAssigned(const QHash<QString, int>& Fields) {
    QStringList Items;
    for (auto It = Fields.constBegin(); It != Fields.constEnd(); ++It)
        Items << It.key() + u'=' + QString::number(It.value());
    Items.sort();
    return Items.join(kSep);
}

QHash<QString, int> SplitAssigned(const QString& Text) {
    QHash<QString, int> Fields;
    for (const QString& Item : Text.split(kSep, Qt::SkipEmptyParts)) {
        const qsizetype Eq = Item.lastIndexOf(u'=');
        bool Ok = false;
        const int Column = Eq > 0 ? Item.mid(Eq + 1).toInt(&Ok) : -1;
        if (Ok && Column >= 0)
            Fields.insert(Item.left(Eq), Column);
    }
    return Fields;
}

bool SameLayout(const TCsvLayout& L, TGridKind Kind, const QString& Delimiter, const QStringList& FirstRow) {
    return L.Kind == Kind && L.Delimiter == Delimiter && L.FirstRow == FirstRow;
}
} // namespace

QStringList FirstRowCells(const QString& FirstLine, const QString& Delimiter) {
    TCSVReader Reader;
    Reader.CSVDelimiter = Delimiter;
    QStringList Cells;
    if (Delimiter.isEmpty() || !Reader.LoadText(FirstLine + QStringLiteral("\r\n")) ||
        Reader.CSVRowCount() == 0)
        return Cells;
    for (int C = 0; C < Reader.CSVColCount(); ++C)
        Cells << Reader.GetCSVCell(0, C);
    return Cells;
}

QString FirstLineOf(const QString& Text) {
    const qsizetype End = Text.indexOf(u'\n');
    QString Line = End < 0 ? Text : Text.left(End);
    if (Line.endsWith(u'\r'))
        Line.chop(1);
    return Line;
}

const TCsvLayout* TCsvLayouts::Match(TGridKind Kind, const QString& FirstLine) const {
    for (const TCsvLayout& L : Items)
        if (L.Kind == Kind && !L.FirstRow.isEmpty() && FirstRowCells(FirstLine, L.Delimiter) == L.FirstRow)
            return &L;
    return nullptr;
}

void TCsvLayouts::Remember(const TCsvLayout& Layout) {
    Forget(Layout.Kind, Layout.Delimiter, Layout.FirstRow);
    Items.push_back(Layout);
}

void TCsvLayouts::Forget(TGridKind Kind, const QString& Delimiter, const QStringList& FirstRow) {
    std::erase_if(Items, [&](const TCsvLayout& L) { return SameLayout(L, Kind, Delimiter, FirstRow); });
}

TCsvLayouts ReadCsvLayouts(const QString& ConfigFile) {
    const TXMLConfigFile Store(ConfigFile, ConfigFileHeader);
    TCsvLayouts Layouts;
    const int Count = Store.ReadInteger(Section, QStringLiteral("Count"), 0);
    for (int I = 1; I <= std::clamp(Count, 0, 1000); ++I) {
        const auto Value = [&](const char* Name) {
            return Store.ReadString(Section, QString::fromLatin1(Name) + QString::number(I), QString());
        };
        TCsvLayout L;
        const int Kind = Value("Kind").toInt();
        if (Kind < static_cast<int>(TGridKind::Deposits) || Kind > static_cast<int>(TGridKind::Trades))
            continue;
        L.Kind = static_cast<TGridKind>(Kind);
        L.Delimiter = Value("Delimiter");
        L.FirstRow = FirstRowCells(Value("FirstLine"), L.Delimiter);
        L.Assignment.AssignedFields = SplitAssigned(Value("Fields"));
        L.Assignment.IgnoreHeader = Value("IgnoreHeader") != QStringLiteral("False");
        L.Assignment.ExchangeText = Value("Exchange");
        L.Remembered = QDate::fromString(Value("Date"), Qt::ISODate);
        if (!L.FirstRow.isEmpty())
            Layouts.Items.push_back(L);
    }
    return Layouts;
}

void WriteCsvLayouts(const QString& ConfigFile, const TCsvLayouts& Layouts) {
    TXMLConfigFile Store(ConfigFile, ConfigFileHeader);
    Store.DeleteSection(Section);
    int I = 0;
    for (const TCsvLayout& L : Layouts.Items) {
        const QString N = QString::number(++I);
        // The first row is kept as a line of the file: quoted where a cell needs it.
        QStringList Quoted;
        for (const QString& Cell : L.FirstRow)
            Quoted << (Cell.contains(L.Delimiter) || Cell.contains(u'"')
                           ? u'"' + QString(Cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                           : Cell);
        Store.WriteString(Section, QStringLiteral("Kind") + N, QString::number(static_cast<int>(L.Kind)));
        Store.WriteString(Section, QStringLiteral("Delimiter") + N, L.Delimiter);
        Store.WriteString(Section, QStringLiteral("FirstLine") + N, Quoted.join(L.Delimiter));
        Store.WriteString(Section, QStringLiteral("Fields") + N, JoinAssigned(L.Assignment.AssignedFields));
        Store.WriteString(Section, QStringLiteral("IgnoreHeader") + N,
                          L.Assignment.IgnoreHeader ? QStringLiteral("True") : QStringLiteral("False"));
        Store.WriteString(Section, QStringLiteral("Exchange") + N, L.Assignment.ExchangeText);
        Store.WriteString(Section, QStringLiteral("Date") + N, L.Remembered.toString(Qt::ISODate));
    }
    Store.WriteInteger(Section, QStringLiteral("Count"), I);
    Store.UpdateFile(false);
}
