// The XML store and the settings loader on an arbitrary config.xml.
#include "settings/SettingsSchema.h"
#include "settings/XMLConfigFile.h"

#include "FuzzEnvironment.h"
#include "support/TestData.h"

#include <QRect>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const QString File = TempPath(QStringLiteral("config.xml"));
    if (!WriteAll(File, Bytes))
        return 0;
    const TSettings Defaults = DefaultSettings(QRect(0, 0, 1200, 800), QStringLiteral("€"));
    const TSettings S = ReadSettings(File, Defaults, QRect(0, 0, 1920, 1080));
    (void)ReadStoredSettings(File);
    TXMLConfigFile Xml{QString::fromUtf8(Bytes)};
    (void)Xml.ReadString(QStringLiteral("Data"), QStringLiteral("FIAT"), QString());
    (void)Xml.ReadInteger(QStringLiteral("Data"), QStringLiteral("ChartMode"), 0);
    // What was read must write back; a file that cannot be written is reported, as the window does.
    try {
        WriteSettings(File, S);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
