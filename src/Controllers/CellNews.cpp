#include "CellNews.h"

#include "LayoutLoader.h"
#include "PhoneLabel.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "Views.h"

CellNews::CellNews(QWidget *parent) : TableViewCell(parent)
{
    LayoutLoader::loadInto(u"CellNews"_qs, this);
    setReuseIdentifier(u"CellNews"_qs);
}

void CellNews::setCellValue(const News &news)
{
    if (auto *title = Views::withTag<PhoneLabel>(this, 1)) {
        // Service texts are shown as they are, never as markup.
        title->setTextFormat(Qt::PlainText);
        title->setText(news.title.text());
        UILabelStyle::CellByTitle(title);
    }
    if (auto *content = Views::withTag<PhoneLabel>(this, 2)) {
        content->setTextFormat(Qt::PlainText);
        content->setText(Tools::stripTags(news.content.text()).simplified());
        UILabelStyle::CommStyleSmall(content);
    }
}
