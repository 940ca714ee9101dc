/*
 * Builds a text document from page text and checks limits in stages; passing any limit makes build
 * return null. The raw html is checked first for its count of '<' and an estimate of element
 * nesting. The parsed document is then checked for block, frame, table-cell, table-depth and
 * indent counts, and last for the time spent, full layout included. loadResource only reports
 * image URLs to the request callback. Documents are handed out in a shared_ptr whose deleter calls
 * deleteLater.
 */
#include "PageDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QSet>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QThread>

#include <cctype>

namespace {

// Running totals for one walk of the frame tree; exceeded stops the walk at the first limit
// passed.
struct Census
{
    int frames = 0;
    int cells = 0;
    bool exceeded = false;
};

void count(QTextFrame *frame, int tableDepth, Census &census)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (census.exceeded)
            return;
        int depth = tableDepth;
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            // Each table adds rows×columns to the cell total and one level of depth for the frames
            // inside it. Two nested 10×10 tables give 200 cells at depth 2.
            census.cells += table->rows() * table->columns();
            ++depth;
        }
        // frames counts every child frame, tables included.
        if (++census.frames > PageDocument::MaxFrames || depth > PageDocument::MaxTableDepth
            || census.cells > PageDocument::MaxTableCells) {
            census.exceeded = true;
            return;
        }
        count(child, depth, census);
    }
}

// Reads a tag name as QTextHtmlParser does: quoted, or up to a space, '>',
// "/>", '<' or '='; numeric character references are decoded.
QString tagName(const QString &html, qsizetype &i)
{
    const qsizetype n = html.size();
    QString word;
    if (i < n && (html.at(i) == u'"' || html.at(i) == u'\'')) {
        const QChar quote = html.at(i);
        const qsizetype end = html.indexOf(quote, i + 1);
        // An unclosed quote makes the rest of the text the name.
        word = html.mid(i + 1, end < 0 ? -1 : end - i - 1);
        i = end < 0 ? n : end + 1;
        return word.toLower();
    }
    while (i < n) {
        const QChar c = html.at(i);
        if (c == u'>' || (c == u'/' && i + 1 < n && html.at(i + 1) == u'>') || c == u'<' || c == u'=' || c.isSpace())
            break;
        // Up to 8 digits are read; "&#x41;" gives code 65, appends 'A' and skips the ';'. A code
        // of 0, or of 0x110000 and above, is not decoded, and its '&' stays as text.
        if (c == u'&' && i + 2 < n && html.at(i + 1) == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < n && (html.at(j) == u'x' || html.at(j) == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            while (j < n && j - digits < 8 && (hex ? isxdigit(html.at(j).unicode()) : html.at(j).isDigit()))
                ++j;
            bool ok = false;
            const uint code = html.mid(digits, j - digits).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code < 0x110000) {
                word += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                i = (j < n && html.at(j) == u';') ? j + 1 : j;
                continue;
            }
        }
        word += c;
        ++i;
    }
    return word.toLower();
}

bool withinBounds(QTextDocument &document)
{
    if (document.blockCount() > PageDocument::MaxBlocks)
        return false;
    Census census;
    count(document.rootFrame(), 0, census);
    if (census.exceeded)
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A list's indent adds to the block's own, so a list nested in indented text is measured
        // by the sum.
        int indent = block.blockFormat().indent();
        if (const QTextList *list = block.textList())
            indent += list->format().indent();
        if (indent > PageDocument::MaxIndent)
            return false;
    }
    return true;
}

} // namespace

PageDocument::PageDocument(QObject *parent) : QTextDocument(parent) {}

int PageDocument::nestingBound(const QString &html)
{
    // Elements without content, and those whose end tag may be left out:
    // neither nests what follows. Anything else read as a start tag counts,
    // unknown names and empty ones included.
    static const QSet<QString> flat{u"area"_qs, u"base"_qs, u"br"_qs, u"col"_qs, u"embed"_qs, u"hr"_qs,
                                    u"img"_qs, u"input"_qs, u"link"_qs, u"meta"_qs, u"param"_qs,
                                    u"source"_qs, u"track"_qs, u"wbr"_qs, u"p"_qs, u"li"_qs, u"td"_qs,
                                    u"th"_qs, u"tr"_qs, u"dt"_qs, u"dd"_qs, u"option"_qs,
                                    u"thead"_qs, u"tbody"_qs, u"tfoot"_qs, u"colgroup"_qs};
    const qsizetype n = html.size();
    int depth = 0;
    int deepest = 0;
    // Each search resumes at i, past the tag name just read.
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < n; i = html.indexOf(u'<', i)) {
        ++i;
        while (i < n && html.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        const QChar first = html.at(i);
        // Comments, doctypes and processing instructions never nest.
        if (first == u'!' || first == u'?')
            continue;
        if (first == u'/') {
            ++i;
            const QString name = tagName(html, i).trimmed();
            // End tags of flat elements are ignored, and depth never drops below zero, so stray
            // end tags cannot cancel later start tags.
            if (!name.isEmpty() && !flat.contains(name))
                depth = std::max(0, depth - 1);
            continue;
        }
        const QString name = tagName(html, i);
        if (flat.contains(name))
            continue;
        const qsizetype close = html.indexOf(u'>', i);
        // A tag ending in "/>", such as "<div/>", adds no depth.
        if (close > 0 && html.at(close - 1) == u'/')
            continue;
        // deepest is the most elements open at once: "<div><span></span><b>" reaches 2.
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

QVariant PageDocument::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource && m_imageRequest)
        m_imageRequest(name);
    // An empty QVariant loads nothing, so pictures reach the document only through the view.
    return {};
}

std::shared_ptr<PageDocument> PageDocument::build(const QString &text, bool plain, const QUrl &base, int width,
                                                  QThread *owner)
{
    QElapsedTimer clock;
    clock.start();
    // The cheap raw-text checks run before setHtml, the costly step they guard.
    if (!plain && (text.count(u'<') > MaxMarkupSigns || nestingBound(text) > MaxNesting))
        return nullptr;
    auto document = std::make_unique<PageDocument>();
    document->setBaseUrl(base);
    if (plain)
        document->setPlainText(text);
    else
        document->setHtml(text);
    if (!withinBounds(*document))
        return nullptr;
    document->setTextWidth(width);
    // Asking for the size forces the whole layout now, so the time check includes it.
    document->documentLayout()->documentSize();
    if (clock.elapsed() > LayoutBudgetMs)
        return nullptr;
    // The move comes last, once the building thread has finished with the document.
    if (owner && owner != QThread::currentThread())
        document->moveToThread(owner);
    // release hands the pointer to adopt, whose deleter then owns it.
    return adopt(document.release());
}

std::shared_ptr<PageDocument> PageDocument::adopt(PageDocument *document)
{
    // The last holder may be a worker thread (a view gone while its page was
    // built): the document is deleted on its own thread.
    return std::shared_ptr<PageDocument>(document, [](PageDocument *d) { d->deleteLater(); });
}
