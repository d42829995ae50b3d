#include "core/LedgerSideFile.h"

#include "util/FileIO.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

bool TLedgerSideFile::Load(const QString& LedgerId, QJsonObject& Root, QString& Error) {
    Root = {};
    fUnreadable = false;
    QFile File(fFileName);
    if (!File.exists())
        return true;
    if (!File.open(QIODevice::ReadOnly)) {
        fUnreadable = true;
        Error = QStringLiteral("Cannot read %1: %2").arg(fFileName, File.errorString());
        return false;
    }
    QJsonParseError Parse;
    const QJsonDocument Doc = QJsonDocument::fromJson(File.readAll(), &Parse);
    if (Parse.error != QJsonParseError::NoError || !Doc.isObject()) {
        fUnreadable = true;
        Error = QStringLiteral("Cannot read %1: %2").arg(fFileName, Parse.errorString());
        return false;
    }
    // Choices made for another ledger name other entries: kept aside, not applied.
    if (Doc.object().value(QStringLiteral("Ledger")).toString() != LedgerId) {
        fUnreadable = true;
        return true;
    }
    Root = Doc.object();
    return true;
}

QString TLedgerSideFile::Save(const QString& LedgerId, QJsonObject Root) {
    if (fUnreadable && QFile::exists(fFileName)) {
        const QString Aside = fFileName + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(fFileName, Aside))
            return QStringLiteral("Cannot set aside %1").arg(fFileName);
    }
    Root.insert(QStringLiteral("Ledger"), LedgerId);
    const QString Error = SaveToFile(fFileName, QJsonDocument(Root).toJson());
    if (Error.isEmpty())
        fUnreadable = false;
    return Error;
}
