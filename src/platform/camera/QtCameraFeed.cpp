// The camera feed over Qt Multimedia, built as a plugin of its own.
#include "CameraFeed.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Frames go to onFrame as QImages from the sink's videoFrameChanged; camera errors go to
// onFailure. Once the camera exists, further start calls return at once.
class QtCameraFeed final : public CameraFeed
{
public:
    void start(std::function<void(const QImage &)> onFrame, std::function<void()> onFailure) override
    {
        if (m_camera)
            return;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        m_camera = std::make_unique<QCamera>(device);
        // A modest resolution decodes in a few milliseconds a frame and is
        // plenty for a code held in the viewfinder.
        QCameraFormat best;
        // Picks the largest format within 1280x960, e.g. from 640x480, 1280x720 and 1920x1080 it
        // picks 1280x720. When none fits, the camera's default format stays.
        for (const QCameraFormat &format : device.videoFormats()) {
            const QSize r = format.resolution();
            if (r.width() > 1280 || r.height() > 960)
                continue;
            if (best.isNull() || r.width() * r.height() > best.resolution().width() * best.resolution().height())
                best = format;
        }
        if (!best.isNull())
            m_camera->setCameraFormat(best);
        m_sink = std::make_unique<QVideoSink>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        // The sink is the context, so the connection lives as long as the sink; invalid frames are
        // skipped.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                         [onFrame](const QVideoFrame &frame) {
                             if (frame.isValid())
                                 onFrame(frame.toImage());
                         });
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
                         [onFailure](QCamera::Error error) {
                             // Any error other than NoError is reported as failure.
                             if (error != QCamera::NoError)
                                 onFailure();
                         });
        m_camera->start();
    }

    void stop() override
    {
        if (!m_camera)
            return;
        m_camera->stop();
        // Cuts every connection from the sink so no frame reaches onFrame after stop.
        QObject::disconnect(m_sink.get(), nullptr, nullptr, nullptr);
    }

    // False before start and after the camera stops.
    bool isActive() const override { return m_camera && m_camera->isActive(); }

private:
    // Freed in reverse: the session, which refers to the other two, first.
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
};

} // namespace

// Plugin factory: hasCamera is true when at least one video input is listed, and create returns a
// new feed that has not been started.
class QtCameraFeedFactory : public QObject, public CameraFeedFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CameraFeedFactory_iid)
    Q_INTERFACES(CameraFeedFactory)

public:
    bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }
    std::unique_ptr<CameraFeed> create() override { return std::make_unique<QtCameraFeed>(); }
};

#include "QtCameraFeed.moc"
