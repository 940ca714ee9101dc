/*
 * Pushes a booking form filled from the sample template onto the home tab's stack and pictures it.
 * It then pictures each of the form's three pickers opened in turn. After a phone number and two
 * picker rows are set, it presses the form's button and pictures the summary alert that appears.
 * Last, it pushes the history list and one sample reservation. It returns false when the home tab
 * or a picker field is missing, otherwise whether every shot succeeded.
 */
#include "TourReservationScreens.h"

#include "AlertView.h"
#include "NavigationController.h"
#include "ReservationCtrl.h"
#include "ReservationHistoryCtrl.h"
#include "ReservationViewCtrl.h"
#include "TextField.h"
#include "TourData.h"

namespace TourReservationScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    NavigationController *nav = TourData::showHomeTab(delegate);
    if (!nav)
        return false;

    auto *form = new ReservationCtrl;
    form->setReservation(TourData::reservationTemplate());
    nav->pushViewController(form, false);
    bool ok = shoot(u"50-reservation-form"_qs);
    const std::pair<TextField *, const char16_t *> pickers[] = {
        {form->peopleTextField(), u"51-reservation-people"},
        {form->dateTimeTextField(), u"52-reservation-time"},
        {form->purposeTextField(), u"53-reservation-purpose"}};
    for (const auto &[field, name] : pickers) {
        // A missing field ends the run at once, leaving the form pushed on the home tab's stack.
        if (!field)
            return false;
        field->becomeFirstResponder();
        ok = ok && shoot(QString::fromUtf16(name));
        field->resignFirstResponder();
    }
    // constFirst needs the sample reservation list to hold at least one entry.
    form->telTextField()->setText(TourData::reservations().constFirst().requestTel.text());
    form->peoplePicker()->chooseRow(3, 0);
    form->purposePicker()->chooseRow(3, 0);
    form->btnClick();
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    ok = ok && !alerts.isEmpty() && shoot(u"54-reservation-summary"_qs);
    // The alert is dismissed even when an earlier shot failed, so it never covers the later
    // screens.
    if (!alerts.isEmpty())
        alerts.last()->button(0)->click();
    nav->popToRootViewControllerAnimated(false);

    // The phone's own list shows at once; the sample service keeps no bookings.
    nav->pushViewController(new ReservationHistoryCtrl, false);
    ok = ok && shoot(u"55-reservation-history"_qs);
    auto *shown = new ReservationViewCtrl;
    shown->setReservation(TourData::reservations().constFirst());
    nav->pushViewController(shown, false);
    ok = ok && shoot(u"56-reservation-view"_qs);
    nav->popToRootViewControllerAnimated(false);
    return ok;
}

} // namespace TourReservationScreens
