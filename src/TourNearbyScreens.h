#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// The screenshot tour's nearby tab over the sample stores, its category
// picker, and the keyword search with its results. shoot takes a picture
// under a name and answers whether it was written.
namespace TourNearbyScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

} // namespace TourNearbyScreens
