#pragma once

#include <QString>

// Opens a web address, a "mailto:" address or a file with the desktop's default application.
// The result is not checked.
void ShellOpen(const QString& Target);
