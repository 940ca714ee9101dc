#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>

class PageDocument;
class PhoneButton;
class PhoneLabel;
class QNetworkAccessManager;

// The page area of a web view: rich text as QTextBrowser shows it (no
// scripts, ever), over a PageDocument.
class WebPageBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit WebPageBrowser(QWidget *parent = nullptr);
};

// A web page by its address, over Qt Network: follows a few redirects,
// resolves relative addresses against the page, fetches pictures through a
// disk cache and opens links to other sites in the system browser. What it
// reads is capped; a page that cannot be shown (failed, too large, not text,
// a redirect loop) ends the load with a short notice and a retry button.
class WebView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 MaxPageBytes = 2 * 1024 * 1024;
    static constexpr qint64 MaxImageBytes = 4 * 1024 * 1024;
    // Pictures of one page: how many are fetched, and what all of them may
    // take decoded (at most the page's width).
    static constexpr int MaxImages = 40;
    static constexpr qint64 MaxDecodedImageBytes = 48 * 1024 * 1024;
    // Pictures arriving within this time are laid out together.
    static constexpr int RelayoutBatchMs = 100;
    static constexpr int MaxRedirects = 5;
    static constexpr int TimeoutMs = 30000;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Only http and https pages; the view starts loading at once.
    void loadRequest(const QUrl &url);
    void reload();
    // The page asked for (before redirects).
    QUrl url() const { return m_url; }
    bool isLoading() const { return m_pageReply != nullptr || m_building; }
    // Pictures of the page still on their way.
    int pendingImages() const { return m_pendingImages; }
    // Pictures arrived but not laid out yet (they come in batches).
    bool isLayoutPending() const { return m_relayout.isActive(); }

    WebPageBrowser *browser() const { return m_browser; }
    // Shown in place of a page that could not be shown.
    QWidget *failureView() const { return m_failureView; }

Q_SIGNALS:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void pageArrived(QNetworkReply *reply);
    void fail();
    void showDocument(std::shared_ptr<PageDocument> document);
    void fetchImage(const QUrl &url);
    void linkActivated(const QUrl &link);
    // How wide a picture of the page may be where the page shows it.
    int roomFor(const QUrl &picture) const;
    // Ends a transfer that reads past its cap.
    static void capTransfer(QNetworkReply *reply, qint64 maxBytes);

    QNetworkAccessManager *m_network = nullptr;
    WebPageBrowser *m_browser = nullptr;
    QWidget *m_failureView = nullptr;
    PhoneLabel *m_failureLabel = nullptr;
    PhoneButton *m_retryButton = nullptr;
    QPointer<QNetworkReply> m_pageReply;
    QUrl m_url;
    QUrl m_pageUrl; // after redirects: what relative addresses resolve against
    std::shared_ptr<PageDocument> m_document;
    // A page being parsed off the UI thread; a newer load outdates it.
    bool m_building = false;
    int m_pageGeneration = 0;
    QSet<QUrl> m_requestedImages;
    int m_pendingImages = 0;
    qint64 m_decodedBytes = 0;
    QTimer m_relayout;
};
