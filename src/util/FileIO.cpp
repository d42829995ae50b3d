#include "util/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

QString SaveToFile(const QString& FileName, const QByteArray& Data, const TSaveOptions& Options) {
    const QFileInfo Info(FileName);
    if (!QDir().mkpath(Info.absolutePath()))
        return QStringLiteral("Cannot create the folder %1").arg(Info.absolutePath());
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(FileName, File.errorString());
    const qint64 Chunk = std::max<qint64>(1, Options.ChunkSize);
    for (qint64 Pos = 0; Pos < Data.size(); Pos += Chunk) {
        const qint64 Len = std::min(Chunk, Data.size() - Pos);
        if (File.write(Data.constData() + Pos, Len) != Len) {
            const QString Error = File.errorString();
            File.cancelWriting();
            return QStringLiteral("Cannot write %1: %2").arg(FileName, Error);
        }
        if (Options.BetweenChunks && Pos + Len < Data.size())
            Options.BetweenChunks();
    }
    if (!File.commit())
        return QStringLiteral("Cannot write %1: %2").arg(FileName, File.errorString());
    // QSaveFile takes over the old file's mode; every save sets the one the caller asked for.
    QFile::setPermissions(FileName, Options.Permissions);
    return {};
}
