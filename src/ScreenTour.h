#pragma once

#include <QList>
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

// Answers whether every screen was shown and visited. screens: the tour runs
// once per size, each the size of the native window in pixels with the phone
// window scaled into it (ScaledHost); an invalid size is the bare phone
// window at its default size. The visit gets the phone window either way
// (ScaledHost::of tells the size, ScaledHost::shownWidget what shows it).
// All runs share one sample service: the catalogue's address is read once
// per process.
bool run(const Visit &visit, const Services &services = {}, const QList<QSize> &screens = {QSize()});

} // namespace ScreenTour
