#pragma once

#include <functional>

class AppDelegate;
class QString;

// The screenshot tour's home tab over the tour's sample service: news,
// brand stores with the banner strip open and closed, the category picker,
// shake before and after a shake, a web page and a news item.
namespace TourHomeScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot);

// Runs the event loop until done answers true or about five seconds have passed.
void waitUntil(const std::function<bool()> &done);
// Until every request and picture of the screens has been answered.
void waitForAnswers();

} // namespace TourHomeScreens
