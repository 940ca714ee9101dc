#pragma once

#include "MemberCoupons.h"

#include <QString>

// What is left of a member coupon, as its screen and wallet row say it: the
// uses left, used up, or none issued because the event gave out all it may.
struct CouponUses
{
    enum class State { Unknown, Left, UsedUp, IssuedOut };

    State state = State::Unknown;
    int left = 0;
    QString text;  // empty when nothing is known
    bool spent = false; // no use is possible: the row is dimmed

    // waitingUses: uses made on this phone that the service has not counted yet.
    static CouponUses of(const MemberCoupons &coupon, int waitingUses = 0);
    // The same, with the coupon's uses this phone made that its stored row
    // does not show yet: waiting to be uploaded, or taken by the services
    // before their list came.
    static CouponUses ofStored(const MemberCoupons &coupon);
    static int waitingUses(const Field &couponKey);
};
