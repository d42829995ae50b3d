#pragma once

#include "runtime/Logger.h"

// Notifications through the freedesktop notification service on the session bus. Without a bus the
// result is empty and notifications are dropped.
TNotificationCenter CreateDesktopNotifier();
