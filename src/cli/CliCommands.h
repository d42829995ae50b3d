#pragma once

#include <QStringList>
#include <QTextStream>

// The command line: tallyvane-cli [--data DIR] [--wait SECONDS] COMMAND [OPTIONS]. Returns the exit status.
int RunCli(const QStringList& Arguments, QTextStream& Out, QTextStream& Err);
