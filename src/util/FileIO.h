#pragma once

#include <QByteArray>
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
