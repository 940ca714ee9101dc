/*
 * Builds "sms:" and "mailto:" URLs and passes URLs either to a replaceable handler or to
 * QDesktopServices. The handler is a function-local static, shared by every call in the process.
 */
#include "UrlOpener.h"

#include "SchemeHandlers.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace {
UrlOpener::Handler &handler()
{
    static UrlOpener::Handler installed;
    return installed;
}
} // namespace

bool UrlOpener::open(const QUrl &url)
{
    // A URL without a scheme is refused before the handler or the system sees it.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

bool UrlOpener::openWithHandler(const QUrl &url)
{
    // The scheme check comes first, so open is not called at all where no application handles the
    // scheme.
    return SchemeHandlers::hasHandler(url.scheme()) && open(url);
}

void UrlOpener::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

QUrl UrlOpener::smsUrl(const QStringList &recipients, const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("sms"));
    url.setPath(recipients.join(u','));
    if (!body.isEmpty()) {
        QUrlQuery query;
        // The body is percent-encoded first, so characters such as '&' become %26 and cannot split
        // the query. For example, recipients {"123", "456"} and the body "a b" give
        // sms:123,456?body=a%20b.
        query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QUrl UrlOpener::mailUrl(const QStringList &recipients, const QString &subject, const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(recipients.join(u','));
    QUrlQuery query;
    if (!subject.isEmpty())
        query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    if (!body.isEmpty())
        query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    // With no subject and no body, the URL has no query, not an empty one.
    if (!query.isEmpty())
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}
