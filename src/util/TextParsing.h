#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QString>
#include <QStringList>
#include <optional>

using TSplitResult = QStringList;

// Splits S at every occurrence of D (compared without regard to case). A trailing delimiter gives no
// empty last element; an empty S gives no element. D must not be empty.
TSplitResult SplitText(const QString& S, const QString& D);
int CompareTextInvariant(const QString& A, const QString& B);

// Numbers with either decimal separator; no thousands separators. Never touches process-wide state.
TExtended ParseFloat(const QString& S);
// The same, or nothing when the text is not a number.
std::optional<TExtended> TryParseFloat(const QString& S);
TExtended ParseFloatDef(const QString& S, TExtended Default);
// A number the user typed: by the locale's rules (its decimal separator, and its group separator
// between groups of three digits: "1.800,50" and "1.800" in German), or in the plain form "1800.50".
// Nothing for any other text.
std::optional<TExtended> ParseTypedNumber(const QString& S);
// The two forms a typed number may take, for messages: "1.234,56 or 1234.56".
QString TypedNumberForms();
// Locale-independent date and time parsing with the fixed pattern lists of the CSV import.
TDateTime ParseDateTime(const QString& S, TDateTime Default);
// The same, or nothing when the text is not a date.
std::optional<TDateTime> TryParseDateTime(const QString& S);

QString SafeFileName(const QString& S);
QString RemoveChars(const QString& S, const QString& Chars);
// 1-based position of the next single quote character at or after From, skipping doubled ones; 0 if none.
int FindQuoteChar(QChar Q, QStringView S, qsizetype From);
void SplitPair(const QString& Pair, QString& Left, QString& Right);
// Buy (true) or sell (false) as people and files write it: Buy/Sell, B/S, Yes/No, True/False, LIMIT_BUY,
// "Market sell"; nothing for any other text.
std::optional<bool> ParseSide(const QString& Text);
