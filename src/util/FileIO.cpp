#include "util/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

QString SaveToFile(const QString& FileName, const QByteArray& Data, const TSaveOptions& Options) {
    const qint64 Chunk = std::max<qint64>(1, Options.ChunkSize);
    return SaveToFileFrom(
        FileName,
        [&](const TPieceSink& Sink) {
            for (qint64 Pos = 0; Pos < Data.size(); Pos += Chunk)
                if (!Sink(QByteArrayView(Data.constData() + Pos, std::min(Chunk, Data.size() - Pos))))
                    return;
        },
        Options);
}

QString SaveToFileFrom(const QString& FileName, const std::function<void(const TPieceSink&)>& Produce,
                       const TSaveOptions& Options) {
    const QFileInfo Info(FileName);
    if (!QDir().mkpath(Info.absolutePath()))
        return QStringLiteral("Cannot create the folder %1").arg(Info.absolutePath());
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(FileName, File.errorString());
    QString Error;
    bool First = true;
    Produce([&](QByteArrayView Piece) {
        if (!First && Options.BetweenChunks)
            Options.BetweenChunks();
        First = false;
        if (File.write(Piece.data(), Piece.size()) != Piece.size()) {
            Error = QStringLiteral("Cannot write %1: %2").arg(FileName, File.errorString());
            return false;
        }
        return true;
    });
    if (!Error.isEmpty()) {
        File.cancelWriting();
        return Error;
    }
    if (!File.commit())
        return QStringLiteral("Cannot write %1: %2").arg(FileName, File.errorString());
    // QSaveFile takes over the old file's mode; every save sets the one the caller asked for.
    QFile::setPermissions(FileName, Options.Permissions);
    return {};
}

bool MakePrivateFolder(const QString& Path) {
    const QString Clean = QDir::cleanPath(Path);
    if (QFileInfo(Clean).isDir())
        return true;
    const QString Parent = QFileInfo(Clean).absolutePath();
    if (!QDir().mkpath(Parent))
        return false;
    // Made with its permissions, never readable by others for a moment.
    return QDir().mkdir(Clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(Clean).isDir();
}
