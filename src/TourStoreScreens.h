#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// The screenshot tour's store page over the sample store, its dial alert
// (and what a device that cannot call says), the microblog login's waiting
// sheet, its favourite button in both states, its map with the pin's bubble, and
// the store's comments with the member's own comment form. shoot takes a
// picture under a name and answers whether it was written.
namespace TourStoreScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

} // namespace TourStoreScreens
