// The ledger file reader on arbitrary bytes; whatever it accepts must also write and read back.
#include "core/LedgerFile.h"

#include "FuzzEnvironment.h"
#include "support/FakeLedgerListener.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    TFakeListener Host;
    TLedger Ledger(Host);
    if (ParseLedger(QByteArrayView(Data, static_cast<qsizetype>(Size)), Ledger) != TLoadStatus::Loaded)
        return 0;
    const QByteArray Written = SerializeLedger(Ledger, 1000000);
    TLedger Again(Host);
    if (ParseLedger(Written, Again) != TLoadStatus::Loaded ||
        Again.TradesList.Count() != Ledger.TradesList.Count())
        std::abort(); // what the program wrote it cannot read
    return 0;
}
