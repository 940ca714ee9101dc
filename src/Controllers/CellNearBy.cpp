/*
 * A nearby-store row loaded from its layout. setCellValue fills each tagged view from the store:
 * tag 1 is the picture, 2 the name, 3 the average cost, 4 to 8 the stars and 9 the distance. Any
 * tag that is missing is skipped.
 */
#include "CellNearBy.h"

#include "LayoutLoader.h"
#include "LoadImageRequest.h"
#include "MyUIImageView.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "Views.h"

CellNearBy::CellNearBy(QWidget *parent) : TableViewCell(parent)
{
    LayoutLoader::loadInto(u"CellNearBy"_qs, this);
    setReuseIdentifier(u"CellNearBy"_qs);
}

void CellNearBy::setCellValue(const Store &store)
{
    if (auto *image = dynamic_cast<MyUIImageView *>(Views::withTag(this, 1))) {
        image->setImageUrl(store.storePicUrl.text());
        LoadImageRequest::getInstance().LoadImage(image);
    }
    if (auto *name = Views::withTag<PhoneLabel>(this, 2)) {
        UILabelStyle::CellByTitle(name);
        name->setText(store.storeName.text());
    }
    if (auto *cost = Views::withTag<PhoneLabel>(this, 3)) {
        UILabelStyle::CellByAverageCost(cost);
        // The label always starts with the "averageCost" text, and the store's cost follows only
        // when it is set.
        cost->setText(Texts::get(u"averageCost"_qs) + (store.cost.isSet() ? store.cost.text() : QString()));
    }
    const int rate = store.rate.toInt();
    // Stars are tags 4 to 8. A rate of 3 turns on tags 4, 5 and 6 and leaves 7 and 8 off, while a
    // rate of 0 or below leaves all five off.
    for (int k = 1; k <= 5; ++k) {
        if (auto *star = Views::withTag<PhoneImageView>(this, k + 3))
            star->setImageName(k <= rate ? u"star_small_on.png"_qs : u"star_small_off.png"_qs);
    }
    if (auto *distance = Views::withTag<PhoneLabel>(this, 9)) {
        UILabelStyle::CellByAverageCost(distance);
        distance->setText(Store::transDistance(store.distance2.toReal()));
    }
}
