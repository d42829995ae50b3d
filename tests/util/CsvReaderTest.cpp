#include "util/CsvReader.h"
#include "support/TestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// q stands for the quote character, | for a line break.
QString Text(const char* S) {
    QString T = QString::fromUtf8(S);
    T.replace(u'q', u'"');
    T.replace(u'|', QStringLiteral("\r\n"));
    return T;
}
std::vector<std::vector<QString>> Table(const TCSVReader& R) {
    std::vector<std::vector<QString>> Out;
    for (int Row = 0; Row < R.CSVRowCount(); ++Row) {
        Out.emplace_back();
        for (int C = 0; C < R.CSVColCount(); ++C)
            Out.back().push_back(R.GetCSVCell(Row, C));
    }
    return Out;
}
using TTable = std::vector<std::vector<QString>>;
QString S(const char* T) {
    return Text(T);
}
} // namespace

TEST(CSVReader, ParsingCases) {
    struct Case {
        const char* Input;
        const char* Delimiter;
        bool Ok;
        TTable Expected;
    };
    const Case Cases[] = {
        {"a;b|1;2", ";", true, {{S("a"), S("b")}, {S("1"), S("2")}}},
        {"a;b;", ";", true, {{S("a"), S("b")}}},
        {";a", ";", true, {{S(""), S("a")}}},
        {"a;b;c|1", ";", true, {{S("a"), S("b"), S("c")}, {S("1"), S(""), S("")}}},
        {"a;b;c|1;2;3;4", ";", false, {}},
        {"x;qa;bq;y", ";", true, {{S("x"), S("a;b"), S("y")}}},
        {"qaqqbq;c", ";", true, {{S("aqqb"), S("c")}}},
        {"qq;c", ";", true, {{S(""), S("c")}}}, // an empty quoted cell is empty
        {"a;qq|b;qq", ";", true, {{S("a"), S("")}, {S("b"), S("")}}},
        {"x;qab|cdq;y", ";", true, {{S("x"), S("ab|cd"), S("y")}}},
        {"a;qb", ";", true, {{S("a"), S("qb")}}},
        {"x;qa;b", ";", false, {}},
        {"qa;b", ";", true, {{S(""), S("b")}}},
        {"a;b||1;2||", ";", true, {{S("a"), S("b")}, {S("1"), S("2")}}},
        {"|a;b", ";", true, {{S("a"), S("b")}}},
        {"h1;h2", ";", true, {{S("h1"), S("h2")}}},
        {"qaq, b", ", ", true, {{S("a"), S("b")}}},
        {"a,b,c", ",", true, {{S("a"), S("b"), S("c")}}},
    };
    for (const Case& C : Cases) {
        TCSVReader R;
        R.CSVDelimiter = QString::fromUtf8(C.Delimiter);
        EXPECT_EQ(R.LoadText(Text(C.Input)), C.Ok) << C.Input;
        if (C.Ok) {
            EXPECT_EQ(Table(R), C.Expected) << C.Input;
        }
    }
    TCSVReader R;
    R.LoadText(Text("a;b|1;2"));
    EXPECT_EQ(R.GetCSVCell(-1, 0), QString());
    EXPECT_EQ(R.GetCSVCell(2, 0), QString());
    EXPECT_EQ(R.GetCSVCell(0, 2), QString());
    EXPECT_NO_THROW(R.ParseCSVWith(QStringLiteral(";"), R.CSVLineBreak, u'"'));
}

TEST(CSVReader, ReparseWithAnotherDelimiterAndMalformedText) {
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(QStringLiteral("a,b;c\r\n1,2;3")));
    EXPECT_EQ(R.CSVColCount(), 2);
    R.ParseCSVWith(QStringLiteral(","), R.CSVLineBreak, u'"');
    EXPECT_EQ(R.CSVColCount(), 2);
    EXPECT_EQ(R.GetCSVCell(1, 1), QStringLiteral("2;3"));
    EXPECT_EQ(R.CSVDelimiter, QStringLiteral(","));
    R.CSVDelimiter = QStringLiteral(";");
    ASSERT_TRUE(R.LoadText(QStringLiteral("a\r\n1,2,3")));
    try {
        R.ParseCSVWith(QStringLiteral(","), R.CSVLineBreak, u'"');
        FAIL();
    } catch (const std::runtime_error& E) {
        // The refusal names its reason.
        EXPECT_STREQ(E.what(),
                     "Wrong CSV Format: row 2 has more cells than the first row's 1 with \u201c,\u201d "
                     "between them");
    }
}

TEST(CSVReader, EncodingsAndLineEnds) {
    struct Case {
        QByteArray Bytes;
        QString Cell;
    };
    const QString Euro = QString::fromUtf8("\xE2\x82\xAC 5");
    const Case Cases[] = {
        {QByteArray("\xEF\xBB\xBF\xE2\x82\xAC 5;x\r\n"), Euro},
        {QByteArray("\xE2\x82\xAC 5;x\n"), Euro},
        {QByteArray("\x80 5;x\r"), Euro}, // not UTF-8: Windows-1252, where 0x80 is the euro sign
        {QByteArray("\xFF\xFE\xAC\x20 \x00"
                    "5\x00;\x00x\x00",
                    12),
         Euro},
        {QByteArray("\xFE\xFF\x20\xAC\x00 \x00"
                    "5\x00;\x00x",
                    12),
         Euro},
    };
    QTemporaryDir Dir;
    int N = 0;
    for (const Case& C : Cases) {
        const QString Name = Dir.filePath(QStringLiteral("f%1.csv").arg(N++));
        ASSERT_TRUE(WriteAll(Name, C.Bytes));
        TCSVReader R;
        ASSERT_TRUE(R.LoadCSV(Name)) << N;
        EXPECT_EQ(R.GetCSVCell(0, 0), C.Cell) << N;
        EXPECT_EQ(R.GetCSVCell(0, 1), QStringLiteral("x")) << N;
        EXPECT_TRUE(R.CSVText().endsWith(QStringLiteral("\r\n")));
    }
    // Read in pieces, a file gives the same text whatever their size, and no piece cuts a quoted cell.
    std::vector<QByteArray> Files;
    for (const Case& C : Cases)
        Files.push_back(C.Bytes);
    Files.push_back("a;\"two\r\nlines\"\r\nb;\"\"\"q\"\"\"\nc;d");
    Files.push_back(QByteArray("plain;ascii\r\n").repeated(5) + "\x80 at the end;x\r\n"); // 1252 after all
    for (const QByteArray& Bytes : Files) {
        const QString Name = Dir.filePath(QStringLiteral("f%1.csv").arg(N++));
        ASSERT_TRUE(WriteAll(Name, Bytes));
        EXPECT_EQ(TCSVReader::ReadHead(Name, 1 << 20).toStdString(), TCSVReader::ReadText(Name).toStdString())
            << N;
        for (const qsizetype Block : {1, 2, 3, 7, 1 << 20}) {
            QString Joined;
            EXPECT_TRUE(TCSVReader::ReadTextInBlocks(Name, u'"', Block, [&](const QString& Piece) {
                EXPECT_EQ(Piece.count(u'"') % 2, 0) << Piece.toStdString();
                EXPECT_TRUE(Piece.endsWith(QStringLiteral("\r\n")));
                Joined += Piece;
                return true;
            }));
            EXPECT_EQ(Joined.toStdString(), TCSVReader::ReadText(Name).toStdString()) << N << ' ' << Block;
        }
    }
    TCSVReader R;
    EXPECT_FALSE(R.LoadCSV(Dir.filePath(QStringLiteral("missing.csv"))));
    EXPECT_THROW(R.LoadCSV(Dir.path()), std::runtime_error); // a folder cannot be read
    ASSERT_TRUE(R.LoadText(QStringLiteral("a;b\r1;2\n3;4")));
    EXPECT_EQ(R.CSVRowCount(), 3);
}
