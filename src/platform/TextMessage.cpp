/*
 * Whether an "sms:" handler exists, and the hand-off of a message to it.
 */
#include "TextMessage.h"

#include "SchemeHandlers.h"
#include "UrlOpener.h"

bool TextMessage::canSendText()
{
    return SchemeHandlers::hasHandler(QStringLiteral("sms"));
}

bool TextMessage::compose(const QString &body, const QStringList &recipients)
{
    return UrlOpener::open(UrlOpener::smsUrl(recipients, body));
}
