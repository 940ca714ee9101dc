/*
 * Bounds every reply it creates. The transfer timeout ends stalled transfers and redirects are not
 * followed by themselves. A reply is aborted once its Content-Length header or its download
 * progress shows more bytes than the cap.
 */
#include "CappedNetworkAccessManager.h"

#include <QNetworkReply>

CappedNetworkAccessManager::CappedNetworkAccessManager(qint64 maxAnswerBytes, int timeoutMs, QObject *parent)
    : QNetworkAccessManager(parent), m_maxAnswerBytes(maxAnswerBytes)
{
    setTransferTimeout(timeoutMs);
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkReply *CappedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                         QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    const qint64 cap = m_maxAnswerBytes;
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        // A missing header reads as 0 and passes; the progress check then catches the size.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
        if (received > cap || total > cap)
            reply->abort();
    });
    return reply;
}
