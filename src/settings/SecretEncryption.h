#pragma once

#include <QString>

// Exchange secrets in config.xml: AES-128-CBC with the program's fixed key and vector, zero padding,
// upper-case hex. Empty text stays empty; a stored value that is not upper-case hex of whole blocks
// reads as empty.
QString EncryptConfigValue(const QString& Text);
QString DecryptConfigValue(const QString& Text);
