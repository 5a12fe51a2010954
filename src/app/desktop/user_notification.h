#pragma once

#include <QString>

// macOS: a notice in the user notification centre, once the user has allowed
// them (asked the first time); returns at once.
void post_user_notification(const QString& title, const QString& body);
// Returns once every notice posted so far has been handed over, or after
// ceiling_ms.
void wait_for_user_notifications(int ceiling_ms);
