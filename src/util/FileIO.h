#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <functional>

struct TSaveOptions {
    QFileDevice::Permissions Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Called between chunks of a large write, so a caller can keep its window responsive.
    std::function<void()> BetweenChunks;
    qint64 ChunkSize = 8 << 20;
};

// The one way this program writes a file: the parent folder is created, the data goes to a temporary
// file in the same folder and replaces the old file only when every byte was written. A failure or
// a crash leaves the previous file as it was. Returns an empty text on success, else the error.
QString SaveToFile(const QString& FileName, const QByteArray& Data, const TSaveOptions& Options = {});
// Takes the next piece of a file; false when it could not be written (the producer then stops).
using TPieceSink = std::function<bool(QByteArrayView Piece)>;
// The same for bytes made while they are written, so that a large file is never whole in memory:
// Produce hands the file's pieces to the sink in order, BetweenChunks runs between them.
QString SaveToFileFrom(const QString& FileName, const std::function<void(const TPieceSink&)>& Produce,
                       const TSaveOptions& Options = {});

// Creates the folder Path for its owner alone (0700), and its missing parents as usual; a folder that
// exists is left as it is. False when it cannot be created.
bool MakePrivateFolder(const QString& Path);
