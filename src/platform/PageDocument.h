#pragma once

#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <memory>

// The text document of a web page. It never reads a resource itself (no
// local files, no style sheets): pictures are added by the view that shows
// it, which hears of each one the layout asks for.
class PageDocument : public QTextDocument
{
    Q_OBJECT
public:
    using ImageRequest = std::function<void(const QUrl &url)>;

    // QTextDocument lays out nested tables in exponential time and crowded
    // markup in far more than linear time, so what a page may build is bounded.
    static constexpr int MaxMarkupSigns = 10000; // every '<', whatever follows it
    static constexpr int MaxNesting = 100;       // open elements, read as Qt's parser reads tags
    static constexpr int MaxTableDepth = 4;
    static constexpr int MaxTableCells = 4000;
    static constexpr int MaxFrames = 400;
    static constexpr int MaxBlocks = 20000;
    static constexpr int MaxIndent = 40;
    // A page whose building takes longer than this is refused: its layout
    // would hold the UI thread about as long at every resize.
    static constexpr int LayoutBudgetMs = 250;

    explicit PageDocument(QObject *parent = nullptr);

    void setImageRequest(ImageRequest request) { m_imageRequest = std::move(request); }

    // Builds and lays out a page at the given width, or answers null when
    // the page is beyond the bounds above. Runs on any thread; the document
    // belongs to the thread `owner` (the caller's when null).
    static std::shared_ptr<PageDocument> build(const QString &text, bool plain, const QUrl &base, int width,
                                               QThread *owner = nullptr);

    // Shares a document that is deleted on its own thread.
    static std::shared_ptr<PageDocument> adopt(PageDocument *document);

    // An upper bound of the element nesting Qt's parser builds from html.
    static int nestingBound(const QString &html);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    ImageRequest m_imageRequest;
};
