/*
 * A reservation row loaded from its layout. setCellValue picks the ribbon by whether the
 * reservation is still ahead, then sets the store name and the appointment line.
 */
#include "CellReservation.h"

#include "LayoutLoader.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "ReservationViewCtrl.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "Views.h"

CellReservation::CellReservation(QWidget *parent) : TableViewCell(parent)
{
    LayoutLoader::loadInto(u"CellReservation"_qs, this);
    setReuseIdentifier(u"CellReservation"_qs);
}

void CellReservation::setCellValue(const Reservation &reservation, qint64 nowMs)
{
    // The moment to compare with comes from the caller. A reservation still ahead of nowMs gets
    // the normal ribbon, and any other gets the expired one.
    if (auto *ribbon = Views::withTag<PhoneImageView>(this, 1))
        ribbon->setImageName(ReservationViewCtrl::isAhead(reservation, nowMs) ? u"ribbon.png"_qs
                                                                               : u"ribbon_expire.png"_qs);
    if (auto *store = Views::withTag<PhoneLabel>(this, 2)) {
        UILabelStyle::CellByTitle(store);
        store->setText(reservation.storeName.text());
    }
    if (auto *when = Views::withTag<PhoneLabel>(this, 3)) {
        UILabelStyle::CellByReservation(when);
        // The appointment text fills the "%@" place of the "haveReservation" text.
        when->setText(Tools::formatTexts(Texts::get(u"haveReservation"_qs),
                                         {ReservationViewCtrl::appointmentText(reservation)}));
    }
}
