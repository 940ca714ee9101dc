/*
 * Shows a web page full-screen without the bottom bar, and ties the page's load start, finish and
 * failure to the controller's loading indicator.
 */
#include "WebViewCtrl.h"

#include "Tools.h"
#include "Views.h"

#include <QUrl>

WebViewCtrl::WebViewCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"WebViewCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

void WebViewCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    m_webView = view()->findChild<WebView *>(u"webView"_qs);
    // Without a child named webView, the screen stays blank and no load starts.
    if (!m_webView)
        return;
    Views::fillParent(m_webView);
    connect(m_webView, &WebView::didStartLoad, this, &WebViewCtrl::webViewDidStartLoad);
    connect(m_webView, &WebView::didFinishLoad, this, &WebViewCtrl::webViewDidFinishLoad);
    // A page that cannot be shown says so in the page area, with a retry button.
    connect(m_webView, &WebView::didFailLoad, this, &WebViewCtrl::webViewDidFinishLoad);
    // An address that fails validation starts no load.
    if (Tools::validateUrl(m_url))
        m_webView->loadRequest(QUrl(m_url));
}

void WebViewCtrl::webViewDidStartLoad()
{
    showLoading();
}

void WebViewCtrl::webViewDidFinishLoad()
{
    hideLoading();
}
