#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// The screenshot tour: every screen that exists, in each language, shown one
// after the other in an offscreen window over sample data. The pictures are
// one use; tests walk the same screens to check what each one shows.
namespace ScreenTour {

// Called with each screen in place; language is "en" or "zh_CN", name the
// screen's place in the tour ("18-login"). Answering false ends the tour.
using Visit = std::function<bool(QWidget *window, const QString &language, const QString &name)>;

// Where the screens fetch from. Empty: the tour's own sample service, which
// answers with the sample data the pictures are made of.
struct Services
{
    QString loyaltyBaseUrl;
    QString catalogueHost; // also serves the map's tiles
};

// Answers whether every screen was shown and visited. screen: the size of
// the native window in pixels, the phone window scaled into it (ScaledHost);
// invalid: the bare phone window at its default size. The visit gets the
// phone window either way (ScaledHost::shownWidget gives what shows it).
bool run(const Visit &visit, const Services &services = {}, const QSize &screen = {});

} // namespace ScreenTour
