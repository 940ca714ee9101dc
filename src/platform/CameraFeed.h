#pragma once

#include <QImage>
#include <QtPlugin>

#include <functional>
#include <memory>

// The camera's pictures for the scanner. The implementation over Qt
// Multimedia is a plugin loaded at the first scan: the app starts without
// Multimedia and the sound libraries it brings.
class CameraFeed
{
public:
    virtual ~CameraFeed() = default;
    // Frames and a failure arrive on the thread that started the feed.
    virtual void start(std::function<void(const QImage &)> onFrame, std::function<void()> onFailure) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class CameraFeedFactory
{
public:
    virtual ~CameraFeedFactory() = default;
    virtual bool hasCamera() const = 0;
    virtual std::unique_ptr<CameraFeed> create() = 0;
};

#define CameraFeedFactory_iid "net.loyalty.CameraFeedFactory/1"
Q_DECLARE_INTERFACE(CameraFeedFactory, CameraFeedFactory_iid)

namespace CameraFeeds {
// The plugin's factory, loaded once; null when it cannot be found or
// loaded (the scanner then reads pictures only).
CameraFeedFactory *factory();
} // namespace CameraFeeds
