#pragma once

#include <QByteArray>
#include <QString>

// Texts are hashed as UTF-8. Hex results: SHA-256 and SHA-384 upper case, SHA-512 lower case, which is
// what the exchanges that use each of them expect.
QString HMACSHA256Hex(const QString& Text, const QString& KeyText);
QString HMACSHA384Hex(const QString& Text, const QString& KeyText);
QString HMACSHA512Hex(const QString& Text, const QString& KeyText);
QByteArray HMACSHA256Bytes(const QString& Text, const QByteArray& KeyBytes);
QByteArray SHA256Bytes(const QString& Text);
QByteArray HMACSHA512Bytes(const QString& Text, const QByteArray& ExtraBytes, const QByteArray& KeyBytes);
