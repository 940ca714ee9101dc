#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// The screenshot tour's stand-in for both services on 127.0.0.1: sample
// news, banners, brand stores and shake coupons for the home tab, their
// pictures and pages, the demo area's map tiles, and 404 for everything else (the member screens show
// their local sample data). Answers on the UI thread as its events run.
class TourService : public QObject
{
    Q_OBJECT
public:
    static constexpr int NewsCount = 20;

    TourService();

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const;

private:
    void serve(QTcpSocket *socket);
    QByteArray answer(const QByteArray &path, const QByteArray &body, QByteArray &contentType, int &status) const;

    QTcpServer m_server;
};
