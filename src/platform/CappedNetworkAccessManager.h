#pragma once

#include <QNetworkAccessManager>

// A network access manager whose every answer is bounded: a transfer that
// stalls ends after the time-out, and one that grows past the byte limit is
// aborted as soon as its size shows (the body is never held whole).
class CappedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    CappedNetworkAccessManager(qint64 maxAnswerBytes, int timeoutMs, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    qint64 m_maxAnswerBytes;
};
