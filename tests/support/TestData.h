#pragma once

#include <QFile>
#include <QLocale>
#include <QString>

inline QString TestDataPath(const QString& Name) {
    return QStringLiteral(TALLYVANE_TEST_DATA "/") + Name;
}

inline QByteArray ReadAll(const QString& FileName) {
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Writes Bytes to FileName, replacing it; false when the file cannot be written.
inline bool WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile F(FileName);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

// Pins the default locale for one scope and restores the test default afterwards.
class TLocaleScope {
  public:
    explicit TLocaleScope(const QLocale& L) { QLocale::setDefault(L); }
    ~TLocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
