#include "util/CsvReader.h"

#include "util/TextParsing.h"

#include <QFile>
#include <QStringDecoder>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

const char* const kWrongFormat = "Wrong CSV Format";

// The upper half of Windows-1252; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and kept as C1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromWindows1252(const QByteArray& Bytes) {
    QString Out(Bytes.size(), Qt::Uninitialized);
    QChar* P = Out.data();
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        *P++ = QChar(B >= 0x80 && B < 0xA0 ? kCp1252High[B - 0x80] : static_cast<char16_t>(B));
    }
    return Out;
}

QString NormaliseLineEnds(const QString& In) {
    const qsizetype N = In.size();
    const QChar* P = In.constData();
    // Count the line ends that are not CR LF yet; most files need no change at all.
    qsizetype Lone = 0;
    for (qsizetype I = 0; I < N; ++I) {
        if (P[I] == u'\r') {
            if (I + 1 < N && P[I + 1] == u'\n')
                ++I;
            else
                ++Lone;
        } else if (P[I] == u'\n') {
            ++Lone;
        }
    }
    const bool EndsWithBreak = N >= 2 && P[N - 2] == u'\r' && P[N - 1] == u'\n';
    const bool NeedsFinal =
        N > 0 && !EndsWithBreak && !(Lone > 0 && (P[N - 1] == u'\r' || P[N - 1] == u'\n'));
    if (Lone == 0 && !NeedsFinal)
        return In;
    QString Out(N + Lone + (NeedsFinal ? 2 : 0), Qt::Uninitialized);
    QChar* O = Out.data();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = P[I];
        if (C == u'\r' || C == u'\n') {
            if (C == u'\r' && I + 1 < N && P[I + 1] == u'\n')
                ++I;
            *O++ = u'\r';
            *O++ = u'\n';
        } else {
            *O++ = C;
        }
    }
    if (NeedsFinal) {
        *O++ = u'\r';
        *O++ = u'\n';
    }
    Out.truncate(O - Out.constData());
    return Out;
}

// Most lines hold no quote at all; then there is nothing to look for.
int FindQuote(QStringView Line, QChar Q, qsizetype From, bool LineHasQuote) {
    return LineHasQuote ? FindQuoteChar(Q, Line, From) : 0;
}

qsizetype Find(QStringView What, QStringView In, qsizetype From) {
    // A one-character delimiter, the usual case, is a plain character search.
    const qsizetype At = What.size() == 1 ? In.indexOf(What[0], From - 1) : In.indexOf(What, From - 1);
    return At < 0 ? 0 : At + 1;
}

} // namespace

QString DetectDelimiter(const QString& Text) {
    // Cells of real exports hold commas ("1,234.5", "Buy, limit") inside quotes: only count outside.
    const auto CountOutsideQuotes = [](QStringView Line, QChar D) {
        int N = 0;
        bool Quoted = false;
        for (const QChar C : Line) {
            if (C == u'"')
                Quoted = !Quoted;
            else if (C == D && !Quoted)
                ++N;
        }
        return N;
    };
    QList<QStringView> Lines;
    for (const QStringView Line : QStringView(Text).split(u'\n', Qt::SkipEmptyParts)) {
        if (!Line.trimmed().isEmpty())
            Lines << Line;
        if (Lines.size() == 20)
            break;
    }
    // The delimiter most lines agree on, by the count most of them share: lines of text before a
    // header (a report's title, a note with commas in it) do not decide.
    QString Best;
    int BestAgreeing = 0, BestCells = 0;
    for (const QChar D : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
        std::map<int, int> LinesWith; // count -> lines
        for (const QStringView Line : Lines)
            if (const int N = CountOutsideQuotes(Line, D); N > 0)
                ++LinesWith[N];
        for (const auto& [Cells, Agreeing] : LinesWith)
            if (Agreeing > BestAgreeing || (Agreeing == BestAgreeing && Cells > BestCells)) {
                Best = D;
                BestAgreeing = Agreeing;
                BestCells = Cells;
            }
    }
    return Best;
}

TCSVReader& CSVReader() {
    static TCSVReader Reader;
    return Reader;
}

QString TCSVReader::DecodeText(const QByteArray& Bytes) {
    QString Text;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        Text = QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder Decoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        Text = Decoder.decode(QByteArrayView(Bytes).sliced(2));
    } else {
        QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        Text = Utf8.decode(Bytes);
        if (Utf8.hasError())
            Text = FromWindows1252(Bytes);
    }
    return NormaliseLineEnds(Text);
}

QString TCSVReader::ReadText(const QString& FileName) {
    QFile File(FileName);
    if (!File.exists())
        return {};
    if (!File.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(FileName, File.errorString()).toStdString());
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(FileName, File.errorString()).toStdString());
    return DecodeText(Bytes);
}

namespace {
QFile& OpenForReading(QFile& File) {
    if (!File.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(File.fileName(), File.errorString()).toStdString());
    return File;
}

QByteArray ReadBlock(QFile& File, qsizetype Bytes) {
    QByteArray Block = File.read(Bytes);
    if (File.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(File.fileName(), File.errorString()).toStdString());
    return Block;
}

// The end of the last whole line of Text outside quotes (just after its line feed), or 0 when there is
// none: a quoted cell may hold line breaks.
qsizetype LastLineEnd(const QString& Text, QChar Quote) {
    bool Quoted = false;
    qsizetype End = 0;
    const QChar* P = Text.constData();
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (P[I] == Quote)
            Quoted = !Quoted;
        else if (P[I] == u'\n' && !Quoted)
            End = I + 1;
    }
    return End;
}
} // namespace

QString TCSVReader::ReadHead(const QString& FileName, qsizetype Bytes) {
    QFile File(FileName);
    OpenForReading(File);
    const QByteArray Head = ReadBlock(File, Bytes);
    QString Text;
    if (Head.startsWith("\xFF\xFE") || Head.startsWith("\xFE\xFF")) {
        QStringDecoder Decoder(Head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                           : QStringDecoder::Utf16BE);
        Text = Decoder.decode(QByteArrayView(Head).sliced(2));
    } else {
        // A character cut at the end of the head is held back by the decoder, not taken for an error.
        const bool Mark = Head.startsWith("\xEF\xBB\xBF");
        QStringDecoder Utf8(QStringDecoder::Utf8);
        Text = Utf8.decode(QByteArrayView(Head).sliced(Mark ? 3 : 0));
        if (Utf8.hasError() && !Mark)
            Text = FromWindows1252(Head);
    }
    return NormaliseLineEnds(Text);
}

bool TCSVReader::ReadTextInBlocks(const QString& FileName, QChar Quote, qsizetype BlockBytes,
                                  const std::function<bool(const QString&)>& Block) {
    QFile File(FileName);
    OpenForReading(File);
    const QByteArray Mark = File.peek(3);
    std::optional<QStringDecoder> Decoder;
    bool Windows1252 = false;
    if (Mark.startsWith("\xEF\xBB\xBF")) {
        Decoder.emplace(QStringDecoder::Utf8);
        File.skip(3);
    } else if (Mark.startsWith("\xFF\xFE") || Mark.startsWith("\xFE\xFF")) {
        Decoder.emplace(Mark.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        File.skip(2);
    } else {
        // Like DecodeText: UTF-8 when the whole file is, else Windows-1252. Checked first, so that no
        // row is read in the wrong encoding.
        QStringDecoder Check(QStringDecoder::Utf8);
        for (QByteArray B = ReadBlock(File, BlockBytes); !B.isEmpty() && !Check.hasError();
             B = ReadBlock(File, BlockBytes))
            const QString Decoded = Check.decode(B); // the conversion runs only when its text is taken
        Windows1252 = Check.hasError();
        if (!Windows1252)
            Decoder.emplace(QStringDecoder::Utf8);
        File.seek(0);
    }
    QString Pending;
    for (;;) {
        const QByteArray Bytes = ReadBlock(File, BlockBytes);
        const bool AtEnd = Bytes.isEmpty();
        if (!AtEnd)
            Pending += Windows1252 ? FromWindows1252(Bytes) : Decoder->decode(Bytes);
        const qsizetype Cut = AtEnd ? Pending.size() : LastLineEnd(Pending, Quote);
        if (Cut > 0) {
            const QString Lines = NormaliseLineEnds(Pending.left(Cut));
            Pending.remove(0, Cut);
            if (!Block(Lines))
                return false;
        }
        if (AtEnd)
            return true;
    }
}

bool TCSVReader::LoadCSV(const QString& FileName) {
    if (!QFile::exists(FileName))
        return false;
    return LoadText(ReadText(FileName));
}

bool TCSVReader::LoadText(const QString& Text) {
    fText = NormaliseLineEnds(Text);
    CSVLineBreak = QStringLiteral("\r\n");
    fError.clear();
    try {
        Parse();
    } catch (const std::exception& E) {
        fError = QString::fromUtf8(E.what());
        return false;
    }
    return true;
}

bool TCSVReader::StreamText(const QString& Text, const TRowSink& Sink) {
    fSink = &Sink;
    const bool Read = LoadText(Text);
    fSink = nullptr;
    return Read;
}

void TCSVReader::ParseCSVWith(const QString& Delimiter, const QString& LineBreak, QChar QuoteChar) {
    if (Delimiter.isEmpty())
        return;
    CSVDelimiter = Delimiter;
    CSVLineBreak = LineBreak;
    CSVQuoteChar = QuoteChar;
    Parse();
}

void TCSVReader::ClearCSV() {
    fText.clear();
    fData.clear();
    fColCount = 0;
}

QString TCSVReader::GetCSVCell(int Row, int Column) const {
    if (Row < 0 || Column < 0 || Row >= CSVRowCount() || Column >= fColCount)
        return {};
    const auto& Cells = fData[static_cast<size_t>(Row)];
    return static_cast<size_t>(Column) < Cells.size() ? Cells[static_cast<size_t>(Column)] : QString();
}

bool TCSVReader::BlankRow(int Row) const {
    for (int C = 0; C < fColCount; ++C)
        if (!GetCSVCell(Row, C).trimmed().isEmpty())
            return false;
    return true;
}

void TCSVReader::Parse() {
    const QStringView T(fText);
    const qsizetype N = T.size();
    if (N == 0)
        return;
    fData.clear();
    fColCount = 0;
    fRowsSeen = 0;
    const QStringView B(CSVLineBreak);
    const qsizetype LB = B.size();
    qsizetype Start = 1;
    // Empty lines at the start are skipped like the others.
    while (Start + LB - 1 <= N && T.mid(Start - 1, LB) == B)
        Start += LB;
    qsizetype End = Find(B, T, Start);
    if (End == 0) {
        if (Start > N)
            return;
        End = N + 1;
    }
    int Streamed = 0;
    while (End > 1) {
        if (Start < End)
            ParseRow(T.mid(Start - 1, End - Start), Start, End);
        if (fSink && fData.size() == 2) {
            const bool More = (*fSink)(++Streamed, fData.back());
            fData.pop_back();
            if (!More)
                return;
        }
        Start = End + LB;
        End = Find(B, T, Start);
        if (End == 0 && Start < N)
            End = N + 1;
    }
}

void TCSVReader::ParseRow(QStringView FirstLine, qsizetype& Start, qsizetype& End) {
    const QStringView T(fText);
    const qsizetype N = T.size();
    const QStringView D(CSVDelimiter);
    const qsizetype LD = D.size();
    const QChar Q = CSVQuoteChar;
    const bool FirstRow = fData.empty();
    ++fRowsSeen;
    fData.emplace_back();
    std::vector<QString>& Row = fData.back();
    if (!FirstRow)
        Row.resize(static_cast<size_t>(fColCount));
    QString Joined; // a row continued over line breaks
    QStringView Line = FirstLine;
    bool HasQuote = Line.contains(Q);
    qsizetype C = 1;
    int I = 0;
    auto Store = [&](QString Field) {
        if (FirstRow) {
            Row.push_back(std::move(Field));
            ++fColCount;
            ++I;
            return;
        }
        if (I >= fColCount)
            throw std::runtime_error(
                QStringLiteral("%1: row %2 has more cells than the first row's %3 with "
                               "\u201c%4\u201d between them")
                    .arg(QLatin1String(kWrongFormat))
                    .arg(fRowsSeen)
                    .arg(fColCount)
                    .arg(CSVDelimiter == QStringLiteral("\t") ? QStringLiteral("tab") : CSVDelimiter)
                    .toStdString());
        Row[static_cast<size_t>(I++)] = std::move(Field);
    };
    while (C >= 1 && C <= Line.size()) {
        const qsizetype Dpos = Find(D, Line, C);
        // A cell that opens with the quote is quoted, also when it is empty (""), which the search for
        // a quote would take for an escaped one.
        const qsizetype Qpos = Line[C - 1] == Q ? C : FindQuote(Line, Q, C, HasQuote);
        const bool Quoted = (Qpos > 0 && Qpos < Dpos) ||
                            (Dpos == 0 && Qpos > 0 && FindQuote(Line, Q, Qpos + 1, HasQuote) > 0);
        if (Quoted) {
            const qsizetype Close = FindQuote(Line, Q, Qpos + 1, HasQuote);
            if (Close == 0) {
                // Unclosed quote with a delimiter after it.
                if (I > 0)
                    throw std::runtime_error(QStringLiteral("%1: row %2 opens a quote that is not closed")
                                                 .arg(QLatin1String(kWrongFormat))
                                                 .arg(fRowsSeen)
                                                 .toStdString());
                Store(QString());
                C = Dpos + LD;
                continue;
            }
            Store(Line.mid(Qpos, Close - Qpos - 1).toString());
            const qsizetype Next = Find(D, Line, Close + 1);
            if (Next == 0)
                break;
            C = Next + LD;
        } else if (Dpos > 0) {
            Store(Line.mid(C - 1, Dpos - C).toString());
            C = Dpos + LD;
        } else {
            if (C < Line.size() && Qpos > 0 && End < N - CSVLineBreak.size() + 1) {
                // An opening quote without its closing one: the field goes on in the next line.
                const QString Rest = Line.mid(C - 1).toString();
                Start = End + CSVLineBreak.size();
                End = Find(QStringView(CSVLineBreak), T, Start);
                if (End == 0 && Start < N)
                    End = N + 1;
                Joined = Rest + QStringLiteral("\r\n") + T.mid(Start - 1, End - Start).toString();
                Line = Joined;
                HasQuote = true;
                C = 1;
                continue;
            }
            Store(Line.mid(C - 1).toString());
            break;
        }
    }
}
