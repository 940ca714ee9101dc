#include "CellNews.h"

#include "LayoutLoader.h"
#include "PhoneLabel.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "Views.h"

#include <QFontMetrics>

namespace {

// Longer texts than this never fit the row; they are cut before measuring.
constexpr int MaxShownChars = 400;

// The text, cut at a word with an ellipsis when it needs more lines than the label has.
QString fittingText(const QLabel *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    const auto fits = [&](const QString &candidate) {
        return metrics.boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, candidate).height()
            <= label->height();
    };
    QString shown = text.left(MaxShownChars);
    if (shown.size() == text.size() && fits(shown))
        return shown;
    const QString ellipsis(QChar(0x2026));
    while (!shown.isEmpty() && !fits(shown + ellipsis)) {
        const qsizetype space = shown.lastIndexOf(u' ');
        shown.truncate(space > 0 ? space : shown.size() - 1);
    }
    return shown + ellipsis;
}

} // namespace

CellNews::CellNews(QWidget *parent) : TableViewCell(parent)
{
    LayoutLoader::loadInto(u"CellNews"_qs, this);
    setReuseIdentifier(u"CellNews"_qs);
}

void CellNews::setCellValue(const News &news)
{
    if (auto *title = Views::withTag<PhoneLabel>(this, 1)) {
        UILabelStyle::CellByTitle(title);
        title->setText(fittingText(title, news.title.text().simplified()));
    }
    if (auto *content = Views::withTag<PhoneLabel>(this, 2)) {
        UILabelStyle::CommStyleSmall(content);
        content->setText(fittingText(content, Tools::stripTags(news.content.text()).simplified()));
    }
}
