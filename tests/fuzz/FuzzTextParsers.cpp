// The tolerant number and date parsers and the exchanges' time and id texts.
#include "util/ExchangeFormats.h"
#include "util/NumberFormat.h"
#include "util/TextParsing.h"

#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const TExtended F = ParseFloat(Text);
    (void)FormatFixed(F, 8);
    (void)FormatNumber(2, true, F);
    (void)ParseFloatDef(Text, 0);
    (void)ParseDateTime(Text, 0);
    (void)ISOToDateTime(Text);
    (void)DecimalTextToInt64(Text);
    return 0;
}
