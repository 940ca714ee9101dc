#pragma once

#include <QString>
#include <QStringList>

// Text messages go to the system's messaging application as an "sms:"
// address; the member sends them from there.
namespace TextMessage {

// False where no application takes "sms:" addresses.
bool canSendText();
// Hands the body (and the recipients, if any) over; false when nothing took it.
bool compose(const QString &body, const QStringList &recipients = {});

} // namespace TextMessage
