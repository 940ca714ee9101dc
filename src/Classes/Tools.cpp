/*
 * Shared helpers with no state of their own except the alert hook, which is kept in one
 * function-local static and called by both showMsg overloads. The rest are plain text utilities:
 * hex colours, rough address and e-mail checks, upper-case UUIDs, tag stripping, filling "%@"
 * places, and reading a leading integer.
 */
#include "Tools.h"

#include "Texts.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {

Tools::MessageHandler &messageHandler()
{
    // The hook is built on first use; an empty function means no hook, and then showMsg drops the
    // message.
    static Tools::MessageHandler handler;
    return handler;
}

// A hex pair read as far as it goes: no leading digit reads 0, a lone
// leading digit reads as that digit.
int readHexPair(QStringView pair)
{
    // The pair arrives upper-cased, so "1G" reads 1, "G1" reads 0 and "FF" reads 255.
    int value = 0;
    for (const QChar c : pair) {
        const auto digit = int(QStringView(u"0123456789ABCDEF").indexOf(c));
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

void Tools::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void Tools::showMsg(const QString &message)
{
    showMsg(Texts::get(QStringLiteral("warningTitle")), message);
}

void Tools::showMsg(const QString &title, const QString &message)
{
    if (messageHandler())
        messageHandler()(title, message);
}

QColor Tools::colorForHex(const QString &hex)
{
    const QColor black(0, 0, 0);
    QString text = hex.trimmed().toUpper();
    // The length is checked both before and after dropping '#'. "#FFF" stops at the first check,
    // while "#12345" passes it but leaves five digits and stops at the second. "#ff8000" becomes
    // "FF8000" and reads as 255, 128, 0.
    if (text.size() < 6)
        return black;
    if (text.startsWith(QChar(u'#')))
        text.remove(0, 1);
    if (text.size() != 6)
        return black;
    const QStringView view(text);
    return QColor(readHexPair(view.sliced(0, 2)), readHexPair(view.sliced(2, 2)),
                  readHexPair(view.sliced(4, 2)));
}

bool Tools::validateUrl(const QString &text)
{
    return text.size() >= 8 && text.startsWith(QLatin1String("http://"), Qt::CaseSensitive);
}

bool Tools::validateEmail(const QString &text)
{
    // The pattern is anchored, so the whole text must match: a local part, '@', a domain, a dot
    // and a final 2 to 4 letters.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

QString Tools::getUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString Tools::stripTags(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Removing the first tag over and over leaves the same text as removing
    // every match in one pass: whatever precedes the first match cannot start
    // a new one. The single pass keeps long hostile texts linear.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString stripped = text;
    stripped.remove(tag);
    stripped.remove(QStringLiteral("&nbsp;"));
    return stripped;
}

QString Tools::formatTexts(const QString &format, const QStringList &values)
{
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    // Example: "%@ of %@ (%%)" with values ["3"] gives "3 of  (%)". A %@ past the last value adds
    // nothing, and a lone '%' is copied as it is.
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        const QChar following = i + 1 < format.size() ? format.at(i + 1) : QChar();
        if (c == u'%' && following == u'%') {
            out.append(u'%');
            ++i;
        } else if (c == u'%' && following == u'@') {
            if (next < values.size())
                out.append(values.at(next++));
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

int Tools::intValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < trimmed.size() && trimmed.at(i) == u'-';
    if (i < trimmed.size() && (trimmed.at(i) == u'-' || trimmed.at(i) == u'+'))
        ++i;
    qint64 value = 0;
    for (; i < trimmed.size() && trimmed.at(i) >= u'0' && trimmed.at(i) <= u'9'; ++i)
        value = std::min<qint64>(value * 10 + (trimmed.at(i).unicode() - u'0'), qint64(1) << 32);
    value = negative ? -value : value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
