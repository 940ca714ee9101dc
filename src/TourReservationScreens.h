#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// The screenshot tour's booking form with each of its pickers open, its
// summary, the member's history and one reservation. shoot takes a picture
// under a name and answers whether it was written.
namespace TourReservationScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

} // namespace TourReservationScreens
