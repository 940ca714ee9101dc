/*
 * Shows a web page in a text browser without scripts. loadRequest fetches the page through a
 * network manager with a disk cache. pageArrived checks status, size and whether the body is text,
 * decodes it, and has a worker thread parse it; the finished watcher installs the resulting
 * PageDocument through showDocument. The document asks for pictures through fetchImage; each one
 * is downloaded under a byte cap, decoded off the UI thread at the width roomFor allows, added as
 * a resource and laid out in batches by m_relayout. m_pageGeneration goes up on each load, so
 * callbacks that belong to an outdated page drop their results.
 */
#include "WebView.h"

#include "AppPaths.h"
#include "FingerScroll.h"
#include "Images.h"
#include "PageDocument.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "Tools.h"
#include "UrlOpener.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// Size limit of the on-disk response cache, 16 MiB, used by page and picture requests alike.
constexpr qint64 DiskCacheBytes = 16 * 1024 * 1024;
// QImageReader::setAllocationLimit takes megabytes: the reader refuses a picture whose decoding
// would need more than 32 MB, before decodePicture's own byte check.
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
    // Only the first 8192 bytes are checked; a NUL byte further on does not reject the page.
    return !body.left(8192).contains('\0');
}

// A picture no wider than room (when room > 0), or a null image when it
// cannot be read or would take more than maxBytes decoded.
QImage decodePicture(QByteArray bytes, int room, qint64 maxBytes)
{
    // QBuffer needs a non-const array, which is why bytes arrives by value.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(MaxImageAllocationMb);
    // Read from the header without decoding; invalid when the format does not report a size.
    const QSize size = reader.size();
    if (size.isValid() && room > 0 && size.width() > room)
        reader.setScaledSize(QSize(room, std::max(1, int(qint64(size.height()) * room / size.width()))));
    QImage image = reader.read();
    // A second scaling pass for readers that ignored setScaledSize or gave no size up front.
    if (!image.isNull() && room > 0 && image.width() > room)
        image = image.scaledToWidth(room, Qt::SmoothTransformation);
    // The decoded size is weighed against what the page's picture budget has left; a null image
    // has size 0 and comes back null anyway.
    return image.sizeInBytes() <= maxBytes ? image : QImage();
}

} // namespace

// Links are not followed here: with openLinks off a click only emits anchorClicked, which WebView
// handles.
WebPageBrowser::WebPageBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FingerScroll::enable(this);
}

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    // The disk cache is a child of the network manager and goes with it.
    m_network = new QNetworkAccessManager(this);
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(QDir(AppPaths::documentsDir()).filePath(u"webCache"_qs));
    cache->setMaximumCacheSize(DiskCacheBytes);
    m_network->setCache(cache);

    m_browser = new WebPageBrowser(this);
    m_browser->setObjectName(u"webPage"_qs);
    m_browser->setAccessibleName(Texts::get(u"webPage"_qs));
    // Starts on an empty document so the browser and m_document always have one.
    showDocument(PageDocument::adopt(new PageDocument));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &WebView::linkActivated);
    m_relayout.setSingleShot(true);
    m_relayout.setInterval(RelayoutBatchMs);
    // Marking the whole document dirty makes it lay out again with the picture resources added
    // since the last batch.
    connect(&m_relayout, &QTimer::timeout, this, [this] {
        QTextDocument *document = m_browser->document();
        document->markContentsDirty(0, document->characterCount());
    });

    // Created hidden; fail shows it and raises it over the browser.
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
    // Retry loads m_url, the address asked for, not the one redirects led to.
    connect(m_retryButton, &PhoneButton::clicked, this, &WebView::reload);
    m_failureView->hide();
}

WebView::~WebView()
{
    // A view being destroyed reports nothing: the abort below would end the
    // load with a failure that reaches screens already gone.
    if (m_pageReply) {
        disconnect(m_pageReply, nullptr, this, nullptr);
        m_pageReply->abort();
    }
    // The browser goes before the document it shows.
    delete m_browser;
}

// Browser and failure view both fill the widget; the label sits at a third of the height and the
// button 12 px below it, e.g. at 320x480 the label spans y 160–200 and the button starts at (110,
// 212).
void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_browser->setGeometry(rect());
    m_failureView->setGeometry(rect());
    const int top = height() / 3;
    m_failureLabel->setGeometry(20, top, width() - 40, 40);
    m_retryButton->setGeometry((width() - 100) / 2, top + 52, 100, 32);
}

// Two checks: download progress (total is -1 when unknown) and the Content-Length header as soon
// as headers arrive, so an announced oversize body is dropped before it streams. An abort ends the
// reply with an error, which every finished handler treats as failure.
void WebView::capTransfer(QNetworkReply *reply, qint64 maxBytes)
{
    const auto check = [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    };
    // The reply is the context object, so these connections go away with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, check);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            reply->abort();
    });
}

void WebView::loadRequest(const QUrl &url)
{
    // m_pageReply is cleared before the abort, so the old reply's finished handler sees it is no
    // longer current and returns without calling fail.
    if (m_pageReply) {
        QNetworkReply *previous = m_pageReply;
        m_pageReply = nullptr;
        previous->abort();
    }
    // Outdates any parse or picture still running for the previous page.
    ++m_pageGeneration;
    m_building = false;
    m_url = url;
    m_failureView->hide();
    // Emitted even for an address that is not http or https, which then fails at once.
    Q_EMIT didStartLoad();
    if (!isWebAddress(url)) {
        fail();
        return;
    }
    QNetworkRequest request(url);
    // A redirect from https to http counts as an error and ends in fail.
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
    // Scheduled first so every reply is freed, current or not.
    reply->deleteLater();
    // A reply left behind by a newer load says nothing about the page shown.
    if (reply != m_pageReply)
        return;
    m_pageReply = nullptr;
    // A missing status reads as 0 and fails, as does a 3xx left over once MaxRedirects is
    // exceeded.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail();
        return;
    }
    // Reading one byte past the cap makes an oversize body detectable: exactly 2 MiB passes, 2 MiB
    // + 1 fails.
    const QByteArray body = reply->read(MaxPageBytes + 1);
    if (body.size() > MaxPageBytes || !looksLikeText(body)) {
        fail();
        return;
    }
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    const bool plain = type.startsWith(u"text/plain"_qs);
    // Plain text is sniffed by its byte-order mark, other types by BOM and HTML charset
    // declaration; UTF-8 when neither says anything.
    auto decoder = QStringDecoder((plain ? QStringDecoder::encodingForData(body) : QStringDecoder::encodingForHtml(body))
                                      .value_or(QStringConverter::Utf8));
    const QString text = decoder(body);
    // The final address after redirects; relative links and pictures resolve against it.
    const QUrl pageUrl = reply->url();
    // At least 1, so a hidden or not yet sized view still gives the builder a width.
    const int width = std::max(1, m_browser->viewport()->width());
    // Parsing and laying out a page of megabytes is no work for the UI thread.
    m_building = true;
    const int generation = m_pageGeneration;
    auto *watcher = new QFutureWatcher<std::shared_ptr<PageDocument>>(this);
    // A newer load changed the generation, so its result is dropped; a null document means the
    // page could not be built.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, pageUrl] {
        watcher->deleteLater();
        if (generation != m_pageGeneration)
            return;
        m_building = false;
        std::shared_ptr<PageDocument> document = watcher->result();
        if (!document) {
            fail();
            return;
        }
        m_pageUrl = pageUrl;
        // A new page starts with an empty request set and a full decoding budget.
        m_requestedImages.clear();
        m_decodedBytes = 0;
        showDocument(document);
        Q_EMIT didFinishLoad();
    });
    QThread *ui = thread();
    watcher->setFuture(QtConcurrent::run(
        [text, plain, pageUrl, width, ui] { return PageDocument::build(text, plain, pageUrl, width, ui); }));
}

void WebView::showDocument(std::shared_ptr<PageDocument> document)
{
    // The callback is set before the browser shows the document.
    document->setImageRequest([this](const QUrl &url) { fetchImage(url); });
    // The browser gets a raw pointer; m_document keeps the document alive, and the previous one is
    // released only after the browser has switched.
    m_browser->setDocument(document.get());
    m_document = std::move(document);
}

void WebView::fail()
{
    m_building = false;
    showDocument(PageDocument::adopt(new PageDocument));
    m_failureView->show();
    m_failureView->raise();
    Q_EMIT didFailLoad();
}

void WebView::fetchImage(const QUrl &url)
{
    // Skips non-web addresses, repeats and anything past the 40th distinct address; a request
    // counts against the limit even if it later fails.
    if (!isWebAddress(url) || m_requestedImages.contains(url) || m_requestedImages.size() >= MaxImages)
        return;
    m_requestedImages.insert(url);
    QNetworkRequest request(url);
    // A cached copy is used even when stale, so revisits cost no network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    capTransfer(reply, MaxImageBytes);
    // Each request decrements this exactly once: in the outer handler when it stops early,
    // otherwise when decoding finishes.
    ++m_pendingImages;
    const int generation = m_pageGeneration;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, generation] {
        reply->deleteLater();
        QByteArray bytes = reply->read(MaxImageBytes + 1);
        if (reply->error() != QNetworkReply::NoError || generation != m_pageGeneration
            || bytes.size() > MaxImageBytes) {
            --m_pendingImages;
            return;
        }
        // Wide pictures are decoded at the width they have, off the UI thread.
        const int room = roomFor(url);
        const qint64 left = MaxDecodedImageBytes - m_decodedBytes;
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url, generation] {
            watcher->deleteLater();
            --m_pendingImages;
            const QImage image = watcher->result();
            // Checked again because other pictures may have used the budget meanwhile: with 48 MB,
            // two 30 MB pictures both start with 48 left, and the second is rejected here.
            if (image.isNull() || generation != m_pageGeneration
                || m_decodedBytes + image.sizeInBytes() > MaxDecodedImageBytes)
                return;
            m_decodedBytes += image.sizeInBytes();
            m_browser->document()->addResource(QTextDocument::ImageResource, url, image);
            // Pictures arriving together cost one layout.
            if (!m_relayout.isActive())
                m_relayout.start();
        });
        watcher->setFuture(QtConcurrent::run(decodePicture, bytes, room, left));
    });
}

// Starts from the viewport width minus the document margins and narrows it to the smallest room of
// any paragraph showing the picture. E.g. viewport 320, margin 4 gives 312; a paragraph with left
// margin 20 and indent 1 at indentWidth 40 leaves 312 - 60 = 252.
int WebView::roomFor(const QUrl &picture) const
{
    QTextDocument *document = m_browser->document();
    const int page = m_browser->viewport()->width() - 2 * int(document->documentMargin());
    int room = page;
    // A paragraph's margins (a body's own margin among them) narrow it: a
    // picture as wide as the page would start at the left margin and run
    // past the right edge.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            // An image name may be written relative or absolute; both forms match.
            if (name != picture && document->baseUrl().resolved(name) != picture)
                continue;
            const QTextBlockFormat paragraph = block.blockFormat();
            const qreal margins = paragraph.leftMargin() + paragraph.rightMargin()
                                  + std::max<qreal>(0, paragraph.textIndent())
                                  + paragraph.indent() * document->indentWidth();
            room = std::min(room, page - int(std::ceil(margins)));
        }
    }
    // Never below 1, so decoding always gets a usable width.
    return std::max(room, 1);
}

void WebView::linkActivated(const QUrl &link)
{
    const QUrl target = m_pageUrl.resolved(link);
    // A fragment-only link scrolls within the current page and loads nothing.
    if (link.toString().startsWith(u'#')) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    // Only web pages: a page does not get to hand local files or other
    // schemes to the system.
    if (!isWebAddress(target))
        return;
    // Same scheme, host and port load in this view; other sites go to the system handler, and a
    // message shows when there is none.
    if (sameSite(target, m_pageUrl))
        loadRequest(target);
    else if (!UrlOpener::openWithHandler(target))
        Tools::showMsg(Texts::get(u"noWebBrowser"_qs));
}
