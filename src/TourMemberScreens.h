#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// The screenshot tour's member screens over the sample data: the wallet's
// three lists, two notices, a point card in each state, the scanning view and
// the login and registration forms, the last also while a field is edited.
// shoot shows the screen under a name and answers whether to go on.
namespace TourMemberScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

} // namespace TourMemberScreens
