#pragma once

#include <QString>

// The per-user data folder with a trailing separator: config.xml, trades.tvn and Logs live there.
QString AppDataPath();
// Computes the folder ($XDG_DATA_HOME/Tallyvane/ on Linux) and creates it with its parents.
QString InitPaths();
