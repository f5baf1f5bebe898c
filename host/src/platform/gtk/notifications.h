// Desktop notifications through the freedesktop notification service, sent
// as an asynchronous bus call so that a slow or stuck service holds only its
// own answer, never the event loop.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quadrel::gtk {

// How long a notification waits for the service to answer. A healthy
// service answers in milliseconds and a busy desktop within a few seconds;
// past this the page hears that the service did not answer, well before
// the bus's own 25 s default would tell it.
inline constexpr int NOTIFICATION_ANSWER_LIMIT_MS = 10'000;
inline constexpr const char* NOTIFICATION_NOT_ANSWERED = "O serviço de notificações não respondeu.";

struct NotificationSender {
    std::string app_name;
    std::string desktop_entry;
};

// Event-loop thread only. Starts following which service owns the
// notification name and whether it reads markup in bodies, so that the first
// notification is already sent the way its service shows it.
void watch_notification_service();

// Event-loop thread only. The body is escaped for a service that reads
// markup, so it shows exactly as typed. Returns at once; done, if set, runs once on the
// event-loop thread with the service's answer, its error text unchanged,
// or NOTIFICATION_NOT_ANSWERED after NOTIFICATION_ANSWER_LIMIT_MS.
void send_desktop_notification(const NotificationSender& sender, const std::string& title, const std::string& body,
                               platform::NotificationDone done);

}  // namespace quadrel::gtk
