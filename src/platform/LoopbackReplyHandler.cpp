/*
 * Handles the token endpoint's reply in place of the base class. It turns the JSON answer into
 * either a tokensReceived map or a tokenRequestFailed signal. The redirect listener is bound to
 * the loopback address with port 0, so the system picks a free port.
 */
#include "LoopbackReplyHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

LoopbackReplyHandler::LoopbackReplyHandler(QObject *parent)
    : QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, parent)
{
}

void LoopbackReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // An "error" field from the service wins over every other check and is passed on, cut to 64
    // characters.
    const QString error = answer.value(u"error"_qs).toString().left(64);
    if (!error.isEmpty()) {
        Q_EMIT tokenRequestFailed(error);
        return;
    }
    const QJsonValue access = answer.value(u"access_token"_qs);
    const QJsonValue refresh = answer.value(u"refresh_token"_qs);
    const QJsonValue expires = answer.value(u"expires_in"_qs);
    // Any failure here sends an empty code. Examples are a transport error, a status outside
    // 200–299, or a missing, empty or over-4096-character access token. A refresh token that is
    // not a string, or an expiry that is not a number, also fails. Absent optional fields are
    // accepted.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 || !access.isString()
        || access.toString().isEmpty() || access.toString().size() > MaxTokenLength
        || !(refresh.isString() || refresh.isUndefined()) || refresh.toString().size() > MaxTokenLength
        || !(expires.isDouble() || expires.isUndefined())) {
        Q_EMIT tokenRequestFailed(QString());
        return;
    }
    // token_type is always set to "bearer", whatever the service sent. The refresh token and
    // expiry are added only when present.
    QVariantMap tokens{{u"access_token"_qs, access.toString()}, {u"token_type"_qs, u"bearer"_qs}};
    if (refresh.isString())
        tokens.insert(u"refresh_token"_qs, refresh.toString());
    // Within a year: a wild lifetime must not overflow the expiry time.
    if (expires.isDouble())
        tokens.insert(u"expires_in"_qs, qBound(0, expires.toInt(), 365 * 24 * 3600));
    Q_EMIT tokensReceived(tokens);
}
