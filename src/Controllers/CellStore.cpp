/*
 * Fills a reused store row from a Store record. Views are found by tag: 1 is the picture, 2 the
 * name, 3 the discount, 4 the cost and 5 to 9 the stars. Each view is filled only if the layout
 * has it, and the picture is handed to the shared image loader. With isFadeIn the picture and
 * labels fade in over FadeInMs; otherwise any fade effect left from an earlier use of the row is
 * reset to fully shown at once.
 */
#include "CellStore.h"

#include "Animations.h"
#include "LayoutLoader.h"
#include "LoadImageRequest.h"
#include "MyUIImageView.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "Views.h"

CellStore::CellStore(QWidget *parent) : TableViewCell(parent)
{
    // The layout must be in place before setCellValue, which finds every view by its tag.
    LayoutLoader::loadInto(u"CellStore"_qs, this);
    setReuseIdentifier(u"CellStore"_qs);
}

void CellStore::setCellValue(const Store &store, bool isFadeIn)
{
    auto *image = dynamic_cast<MyUIImageView *>(Views::withTag(this, 1));
    auto *name = Views::withTag<PhoneLabel>(this, 2);
    auto *discount = Views::withTag<PhoneLabel>(this, 3);
    auto *cost = Views::withTag<PhoneLabel>(this, 4);
    if (image) {
        image->setImageUrl(store.storePicUrl.text());
        LoadImageRequest::getInstance().LoadImage(image);
    }
    if (name) {
        name->setText(store.storeName.text());
        UILabelStyle::CellByTitle(name);
    }
    if (discount)
        discount->setText(store.discount.text());
    // A row without a cost or a rating (a record of several stores, a store
    // known only by name) shows neither, rather than a label with nothing
    // after it and five grey stars.
    if (cost) {
        cost->setText(Texts::get(u"averageCost"_qs) + store.cost.text());
        cost->setVisible(!store.cost.text().trimmed().isEmpty());
        UILabelStyle::CellByAverageCost(cost);
    }
    const bool rated = !store.rate.text().trimmed().isEmpty();
    // A rate of 3 turns on the stars for k = 1 to 3 (tags 5, 6, 7) and leaves tags 8 and 9 off; a
    // blank rate hides all five.
    const int rate = store.rate.toInt();
    for (int k = 1; k <= 5; ++k) {
        if (auto *star = Views::withTag<PhoneImageView>(this, k + 4)) {
            star->setImageName(k <= rate ? u"star_small_on.png"_qs : u"star_small_off.png"_qs);
            star->setVisible(rated);
        }
    }
    const QList<QWidget *> faded{image, name, discount, cost};
    for (QWidget *view : faded) {
        if (!view)
            continue;
        // A reused row that once faded in keeps its graphics effect, so a fade from 1 to 1 over no
        // time keeps it from staying half-faded.
        if (isFadeIn)
            Animations::fade(view, 0, 1, FadeInMs);
        else if (view->graphicsEffect())
            Animations::fade(view, 1, 1, 0);
    }
}
