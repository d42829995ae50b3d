#include "app/AppPaths.h"

#include "util/GenFunc.h"

#include <QDir>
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
    QDir().mkpath(DataPath);
    return DataPath;
}
