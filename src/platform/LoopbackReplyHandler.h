#pragma once

#include <QOAuthHttpServerReplyHandler>

// Catches the browser's redirect on 127.0.0.1 only (never another
// interface), on a port the system picks, and reads the token answers
// itself: bounded, without writing what it read to the log, and with a
// signal when a token request fails (Qt only logs that).
class LoopbackReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT
public:
    static constexpr int MaxTokenLength = 4096;

    explicit LoopbackReplyHandler(QObject *parent = nullptr);

Q_SIGNALS:
    // The service refused the request ("invalid_grant", ...) or, with an
    // empty code, could not be reached or answered something unreadable.
    void tokenRequestFailed(const QString &errorCode);

protected:
    void networkReplyFinished(QNetworkReply *reply) override;
};
