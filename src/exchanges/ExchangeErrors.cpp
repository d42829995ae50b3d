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

bool TExchangeErrors::ReportJsonError(const QString& ExchangeName, const TJson& Value) {
    try {
        if (!Value.is_object())
            return false;
        auto It = Value.find("error");
        if (It == Value.end())
            It = Value.find("msg");
        if (It == Value.end())
            return false;
        QString Text;
        if (It->is_string()) {
            Text = QString::fromStdString(It->get<std::string>());
        } else if (It->is_array()) {
            // Some exchanges answer with a list of error texts; an empty list means no error.
            QStringList Parts;
            for (const auto& Part : *It)
                if (Part.is_string())
                    Parts << QString::fromStdString(Part.get<std::string>());
            Text = Parts.join(QStringLiteral(", "));
        } else if (!It->is_object() && !It->is_null()) {
            Text = QString::fromStdString(It->dump());
        }
        if (Text.isEmpty())
            return false;
        const QString Error = QStringLiteral("%1:%2").arg(ExchangeName, Text);
        fWork.RunOnUiThread([&] { Add(Error); });
        return true;
    } catch (...) {
    }
    return false;
}

void TExchangeErrors::Reset() {
    fCount = 0;
    fTexts.clear();
}
