/*
 * Draws an optional picture, either stretched over the whole view or fitted with its proportions
 * and centred. startAnimating creates a spinner child on first use, centres it and turns on a
 * translucent white background; stopAnimating turns both off. The spinner is centred again on
 * every resize. Its steps come from a timer, and paint works out each stroke's alpha from the
 * current step.
 */
#include "MyUIImageView.h"

#include <QPainter>
#include <QTimer>

// A small spinner of twelve gray strokes, hidden while stopped.
class MyUIImageView::ActivityIndicator : public QWidget
{
public:
    explicit ActivityIndicator(QWidget *parent) : QWidget(parent)
    {
        // Mouse events pass through the spinner to the view beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(20, 20);
        hide();
        // Twelve steps of 80 ms give one full turn every 960 ms.
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kStrokes;
            update();
        });
    }

    void start()
    {
        m_timer.start();
        show();
        // Raised so that it draws above siblings added after it was made.
        raise();
    }
    void stop()
    {
        m_timer.stop();
        hide();
    }
    // stop() stops the timer, so isAnimating is false after stopAnimating.
    bool running() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const double radius = std::min(width(), height()) / 2.0;
        for (int i = 0; i < kStrokes; ++i) {
            QColor gray(128, 128, 128);
            // A stroke's alpha falls with its distance ahead of m_step. With m_step 3, stroke 3
            // gets 1.0, stroke 4 gets 1 - 1/12 ≈ 0.92, and stroke 2 gets 1 - 11/12 ≈ 0.08.
            gray.setAlphaF(static_cast<float>(1.0 - ((i + kStrokes - m_step) % kStrokes) / double(kStrokes)));
            painter.setPen(QPen(gray, 2.0, Qt::SolidLine, Qt::RoundCap));
            // Each stroke runs from 45 % to 90 % of the radius, which leaves the centre empty.
            painter.drawLine(QPointF(0, radius * 0.45), QPointF(0, radius * 0.9));
            painter.rotate(360.0 / kStrokes);
        }
    }

private:
    static constexpr int kStrokes = 12;
    QTimer m_timer;
    int m_step = 0;
};

MyUIImageView::MyUIImageView(QWidget *parent) : QWidget(parent) {}

MyUIImageView::~MyUIImageView() = default;

void MyUIImageView::setImage(const std::optional<QImage> &image)
{
    m_image = image;
    update();
}

void MyUIImageView::startAnimating()
{
    // Created lazily and owned through its Qt parent.
    if (!m_indicator)
        m_indicator = new ActivityIndicator(this);
    centreIndicator();
    m_loadingBackground = true;
    m_indicator->start();
    update();
}

void MyUIImageView::stopAnimating()
{
    m_loadingBackground = false;
    if (m_indicator)
        m_indicator->stop();
    update();
}

bool MyUIImageView::isAnimating() const
{
    return m_indicator && m_indicator->running();
}

QWidget *MyUIImageView::activityIndicator() const
{
    return m_indicator;
}

void MyUIImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_loadingBackground)
        painter.fillRect(rect(), QColor(255, 255, 255, 51));
    // Without a picture, or with a null one, only the background is painted.
    if (!m_image || m_image->isNull())
        return;
    QRect target = rect();
    if (m_aspectFit) {
        // For example, a 200×100 picture in a 100×100 view fits to 100×50 at (0, 25).
        const QSize fitted = m_image->size().scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    painter.drawImage(target, *m_image);
}

void MyUIImageView::setAspectFit(bool fit)
{
    m_aspectFit = fit;
    update();
}

void MyUIImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    centreIndicator();
}

void MyUIImageView::centreIndicator()
{
    if (m_indicator)
        m_indicator->move(width() / 2 - m_indicator->width() / 2, height() / 2 - m_indicator->height() / 2);
}
