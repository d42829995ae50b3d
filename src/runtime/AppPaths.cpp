#include "runtime/AppPaths.h"

#include "util/FileIO.h"

#include "util/GeneralHelpers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString DataPath;
}

QString AppDataPath() {
    return DataPath;
}

QString InitPaths() {
    const QString Base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    DataPath = QDir(Base).filePath(AppTitle) + QDir::separator();
    MakePrivateFolder(DataPath);
    // The folder holds API secrets: its owner only.
    QFile::setPermissions(DataPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return DataPath;
}
