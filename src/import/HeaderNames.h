#pragma once

#include <QHash>
#include <QStringList>

// Assigns import fields to the columns whose header cells name them ("Date(UTC)", "Market", "Side",
// "Amount", "Fee Coin" and the like), ignoring case, blanks, punctuation and a unit in parentheses.
// Empty when fewer than two cells name a field: then the first row is not a header.
QHash<QString, int> AssignByHeader(const QStringList& HeaderCells, const QStringList& Fields);
