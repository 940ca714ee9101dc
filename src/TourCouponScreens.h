#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// The screenshot tour's coupon screens over the sample data: the coupon tab
// on each sub-tab, a coupon before use, after use with its stamp, and its
// usage information. shoot takes a picture under a name and answers whether
// it was written.
namespace TourCouponScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

} // namespace TourCouponScreens
