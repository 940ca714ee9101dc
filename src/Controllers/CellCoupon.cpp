/*
 * A coupon row that can be filled either from a member's coupon or from an event on offer. Both go
 * through fill, which sets the picture, store name, coupon name and period by their layout tags.
 * showUses then sets the uses label and dims the row when the coupon is spent. Because rows are
 * reused, each call resets the state of the earlier one.
 */
#include "CellCoupon.h"

#include "CouponUses.h"
#include "Dates.h"
#include "LayoutLoader.h"
#include "LoadImageRequest.h"
#include "MyUIImageView.h"
#include "PhoneLabel.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "Views.h"

#include <QGraphicsOpacityEffect>

CellCoupon::CellCoupon(QWidget *parent) : TableViewCell(parent)
{
    LayoutLoader::loadInto(u"CellCoupon"_qs, this);
    setReuseIdentifier(u"CellCoupon"_qs);
}

QString CellCoupon::imageAddress(const Field &picture)
{
    const QString text = picture.text();
    return Tools::validateUrl(text) ? text : Event::genFullImagePath(text);
}

void CellCoupon::setCellValue(const MemberCoupons &coupon)
{
    fill(coupon.picture, coupon.storeName, coupon.name, coupon.startTime, coupon.endTime);
    const CouponUses uses = CouponUses::ofStored(coupon);
    showUses(uses.text, uses.spent);
}

void CellCoupon::setCellValue(const Event &event)
{
    fill(event.picture, event.storeName, event.name, event.startTime, event.endTime);
    // An event on offer has no uses of a member yet.
    showUses(QString(), false);
}

void CellCoupon::showUses(const QString &text, bool spent)
{
    m_spent = spent;
    if (auto *label = Views::withTag<PhoneLabel>(this, 5)) {
        label->setText(text);
        // An empty text hides the label, which is the case for an event.
        label->setVisible(!text.isEmpty());
        UILabelStyle::CellByDuration(label);
        label->setTextColor(spent ? QColor(0x99, 0x99, 0x99) : QColor(0x2e, 0x96, 0x9d));
    }
    // A coupon that can no longer be used stays in the list, greyed.
    if (!spent) {
        // A reused row may still carry the dimming of an earlier spent coupon, so it is cleared
        // here; setGraphicsEffect deletes the widget's previous effect.
        setGraphicsEffect(nullptr);
        return;
    }
    // An opacity effect that is already in place is kept, so filling a spent row again does not
    // replace it.
    if (!qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect())) {
        auto *dim = new QGraphicsOpacityEffect;
        dim->setOpacity(0.45);
        setGraphicsEffect(dim);
    }
}

void CellCoupon::fill(const Field &picture, const Field &storeName, const Field &name, const Field &startTime,
                      const Field &endTime)
{
    // Tags 1 to 4 are the picture, store name, coupon name and period; a tag that is missing or of
    // another type is skipped.
    if (auto *image = dynamic_cast<MyUIImageView *>(Views::withTag(this, 1))) {
        image->setImageUrl(imageAddress(picture));
        LoadImageRequest::getInstance().LoadImage(image);
    }
    if (auto *label = Views::withTag<PhoneLabel>(this, 2)) {
        label->setText(storeName.text());
        UILabelStyle::CellByTitle(label);
    }
    if (auto *label = Views::withTag<PhoneLabel>(this, 3))
        label->setText(name.text());
    if (auto *label = Views::withTag<PhoneLabel>(this, 4)) {
        label->setText(Dates::getDuration(startTime, endTime));
        UILabelStyle::CellByDuration(label);
    }
}
