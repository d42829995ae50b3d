#include "exchanges/ExchangeErrors.h"

#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include <QStringList>

void TExchangeErrors::Add(const QString& Text) {
    fLogger.Log(QStringLiteral("ERROR: ") + Text, false);
    ++fCount;
    if (!fTexts.isEmpty())
        fTexts += QStringLiteral("\r\n");
    fTexts += Text;
}

QString JsonErrorText(const TJson& Value) {
    try {
        if (!Value.is_object())
            return {};
        auto It = Value.find("error");
        if (It == Value.end())
            It = Value.find("msg");
        if (It == Value.end())
            return {};
        if (It->is_string())
            return QString::fromStdString(It->get<std::string>());
        if (It->is_array()) {
            // Some exchanges answer with a list of error texts; an empty list means no error.
            QStringList Parts;
            for (const auto& Part : *It)
                if (Part.is_string())
                    Parts << QString::fromStdString(Part.get<std::string>());
            return Parts.join(QStringLiteral(", "));
        }
        if (!It->is_object() && !It->is_null())
            return QString::fromStdString(It->dump());
    } catch (...) {
    }
    return {};
}

bool TExchangeErrors::ReportJsonError(const QString& ExchangeName, const TJson& Value) {
    const QString Text = JsonErrorText(Value);
    if (Text.isEmpty())
        return false;
    const QString Error = QStringLiteral("%1:%2").arg(ExchangeName, Text);
    fWork.RunOnUiThread([&] { Add(Error); });
    return true;
}

void TExchangeErrors::Reset() {
    fCount = 0;
    fTexts.clear();
}
