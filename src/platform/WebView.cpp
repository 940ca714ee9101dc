#include "WebView.h"

#include "AppPaths.h"
#include "Images.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "UrlOpener.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QStringDecoder>
#include <QTextDocument>

namespace {

constexpr qint64 DiskCacheBytes = 16 * 1024 * 1024;
constexpr int MaxImageAllocationMb = 32;

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http"_qs || url.scheme() == u"https"_qs) && !url.host().isEmpty();
}

bool sameSite(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// A page is text: no NUL byte in its first kilobytes.
bool looksLikeText(const QByteArray &body)
{
    return !body.left(8192).contains('\0');
}

// QTextDocument lays out deep or crowded markup in far more than linear
// time (a few thousand nested elements, or nested tables, hold the UI
// thread for seconds to minutes), so such pages are refused.
constexpr int MaxTags = 10000;
constexpr int MaxDepth = 100;
constexpr int MaxTableDepth = 4;

bool markupWithinBounds(const QString &html)
{
    // Elements without content, and those whose end tag may be left out:
    // neither nests what follows.
    static const QSet<QString> flat{u"area"_qs, u"base"_qs, u"br"_qs, u"col"_qs, u"embed"_qs, u"hr"_qs,
                                    u"img"_qs, u"input"_qs, u"link"_qs, u"meta"_qs, u"param"_qs,
                                    u"source"_qs, u"track"_qs, u"wbr"_qs, u"p"_qs, u"li"_qs, u"td"_qs,
                                    u"th"_qs, u"tr"_qs, u"dt"_qs, u"dd"_qs, u"option"_qs,
                                    u"thead"_qs, u"tbody"_qs, u"tfoot"_qs, u"colgroup"_qs};
    int tags = 0;
    int depth = 0;
    int tables = 0;
    const qsizetype n = html.size();
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i + 1 < n; i = html.indexOf(u'<', i + 1)) {
        const bool closing = html.at(i + 1) == u'/';
        qsizetype start = i + (closing ? 2 : 1);
        qsizetype end = start;
        while (end < n && html.at(end).isLetterOrNumber())
            ++end;
        if (end == start)
            continue; // a comment, a declaration or a lone "<"
        const QString name = html.mid(start, end - start).toLower();
        const qsizetype close = html.indexOf(u'>', end);
        if (close < 0)
            break;
        if (closing) {
            if (!flat.contains(name))
                depth = std::max(0, depth - 1);
            if (name == u"table"_qs)
                tables = std::max(0, tables - 1);
            continue;
        }
        if (++tags > MaxTags)
            return false;
        if (name == u"table"_qs && ++tables > MaxTableDepth)
            return false;
        if (!flat.contains(name) && html.at(close - 1) != u'/' && ++depth > MaxDepth)
            return false;
        // Scripts and styles hold no markup.
        if (name == u"script"_qs || name == u"style"_qs) {
            const qsizetype after = html.indexOf(u"</"_qs + name, close, Qt::CaseInsensitive);
            if (after < 0)
                break;
            i = after;
            --depth;
        }
    }
    return true;
}

} // namespace

WebPageBrowser::WebPageBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QVariant WebPageBrowser::loadResource(int type, const QUrl &name)
{
    // Always an answer, even an empty one: without one the document would
    // read local files itself. Style sheets are never fetched.
    if (type != QTextDocument::ImageResource)
        return QVariant(QByteArray());
    return QVariant(m_images ? m_images(name) : QImage());
}

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    m_network = new QNetworkAccessManager(this);
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(QDir(AppPaths::documentsDir()).filePath(u"webCache"_qs));
    cache->setMaximumCacheSize(DiskCacheBytes);
    m_network->setCache(cache);

    m_browser = new WebPageBrowser(this);
    m_browser->setObjectName(u"webPage"_qs);
    m_browser->setAccessibleName(Texts::get(u"webPage"_qs));
    m_browser->setImageSource([this](const QUrl &url) {
        const QImage image = m_images.value(url);
        if (image.isNull())
            fetchImage(url);
        return image;
    });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &WebView::linkActivated);

    m_failureView = new QWidget(this);
    m_failureView->setObjectName(u"pageFailure"_qs);
    m_failureLabel = new PhoneLabel(m_failureView);
    m_failureLabel->setObjectName(u"pageFailureText"_qs);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setText(Texts::get(u"pageLoadFail"_qs));
    m_retryButton = new PhoneButton(m_failureView);
    m_retryButton->setObjectName(u"retryButton"_qs);
    m_retryButton->setBackgroundImage({Images::named(u"btn_black.png"_qs), 6, 0});
    m_retryButton->setTitle(Texts::get(u"retry"_qs));
    m_retryButton->setTitleColor(Qt::white);
    m_retryButton->setAccessibleName(Texts::get(u"retry"_qs));
    connect(m_retryButton, &PhoneButton::clicked, this, &WebView::reload);
    m_failureView->hide();
}

WebView::~WebView()
{
    if (m_pageReply)
        m_pageReply->abort();
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_browser->setGeometry(rect());
    m_failureView->setGeometry(rect());
    const int top = height() / 3;
    m_failureLabel->setGeometry(20, top, width() - 40, 40);
    m_retryButton->setGeometry((width() - 100) / 2, top + 52, 100, 32);
}

void WebView::capTransfer(QNetworkReply *reply, qint64 maxBytes)
{
    const auto check = [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, check);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            reply->abort();
    });
}

void WebView::loadRequest(const QUrl &url)
{
    if (m_pageReply) {
        QNetworkReply *previous = m_pageReply;
        m_pageReply = nullptr;
        previous->abort();
    }
    m_url = url;
    m_failureView->hide();
    Q_EMIT didStartLoad();
    if (!isWebAddress(url)) {
        fail();
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    m_pageReply = reply;
    capTransfer(reply, MaxPageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageArrived(reply); });
}

void WebView::reload()
{
    loadRequest(m_url);
}

void WebView::pageArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply left behind by a newer load says nothing about the page shown.
    if (reply != m_pageReply)
        return;
    m_pageReply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail();
        return;
    }
    const QByteArray body = reply->read(MaxPageBytes + 1);
    if (body.size() > MaxPageBytes || !looksLikeText(body)) {
        fail();
        return;
    }
    m_pageUrl = reply->url();
    m_images.clear();
    m_requestedImages.clear();
    m_browser->clear();
    m_browser->document()->setBaseUrl(m_pageUrl);
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    if (type.startsWith(u"text/plain"_qs)) {
        auto decoder = QStringDecoder(QStringDecoder::encodingForData(body).value_or(QStringConverter::Utf8));
        m_browser->setPlainText(decoder(body));
    } else {
        auto decoder = QStringDecoder(QStringDecoder::encodingForHtml(body).value_or(QStringConverter::Utf8));
        const QString html = decoder(body);
        if (!markupWithinBounds(html)) {
            fail();
            return;
        }
        m_browser->setHtml(html);
    }
    Q_EMIT didFinishLoad();
}

void WebView::fail()
{
    m_browser->clear();
    m_failureView->show();
    m_failureView->raise();
    Q_EMIT didFailLoad();
}

void WebView::fetchImage(const QUrl &url)
{
    if (!isWebAddress(url) || m_requestedImages.contains(url))
        return;
    m_requestedImages.insert(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    capTransfer(reply, MaxImageBytes);
    ++m_pendingImages;
    const QUrl page = m_pageUrl;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, page] {
        reply->deleteLater();
        --m_pendingImages;
        if (reply->error() != QNetworkReply::NoError || page != m_pageUrl)
            return;
        QByteArray bytes = reply->read(MaxImageBytes + 1);
        if (bytes.size() > MaxImageBytes)
            return;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(MaxImageAllocationMb);
        QImage image = reader.read();
        if (image.isNull())
            return;
        // Wide pictures are shown at the page's width.
        const int room = m_browser->viewport()->width() - 2 * int(m_browser->document()->documentMargin());
        if (room > 0 && image.width() > room)
            image = image.scaledToWidth(room, Qt::SmoothTransformation);
        m_images.insert(url, image);
        QTextDocument *document = m_browser->document();
        document->addResource(QTextDocument::ImageResource, url, image);
        document->markContentsDirty(0, document->characterCount());
    });
}

void WebView::linkActivated(const QUrl &link)
{
    const QUrl target = m_pageUrl.resolved(link);
    if (link.toString().startsWith(u'#')) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    // Only web pages: a page does not get to hand local files or other
    // schemes to the system.
    if (!isWebAddress(target))
        return;
    if (sameSite(target, m_pageUrl))
        loadRequest(target);
    else
        UrlOpener::open(target);
}
