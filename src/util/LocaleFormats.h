#pragma once

#include "util/DateConversion.h"

#include <QString>

// The locale's short date with a four-digit year (Qt's short formats carry two, which read back
// into the 1900s) and its long time without the time-zone name that Qt's long format appends.
QString ShortDateFormat();
QString LongTimeFormat();
// Short date, a blank and the long time; the time is left out at exactly midnight when asked.
QString FormatDateTimeLocale(TDateTime Value, bool OmitMidnight);
