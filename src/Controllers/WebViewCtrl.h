#pragma once

#include "MainCtrl.h"
#include "WebView.h"

#include <QPointer>

// A web page by its address: a news item's page or a banner's.
class WebViewCtrl : public MainCtrl
{
    Q_OBJECT
public:
    explicit WebViewCtrl(QObject *parent = nullptr);

    // Set before the screen is shown; an address Tools::validateUrl refuses
    // leaves the page empty.
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }

    // Made with the view.
    WebView *webView() const { return m_webView; }

    void webViewDidStartLoad();
    void webViewDidFinishLoad();

protected:
    void viewDidLoad() override;

private:
    QString m_url;
    QPointer<WebView> m_webView;
};
