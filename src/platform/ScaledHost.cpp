#include "ScaledHost.h"

#include "PhoneWindow.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

#include <algorithm>
#include <cmath>

ScaledHost::ScaledHost(PhoneWindow *window, QWidget *parent) : QGraphicsView(parent), m_window(window)
{
    setObjectName(QStringLiteral("scaledHost"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(Qt::black);
    setWindowTitle(window->windowTitle());
    auto *scene = new QGraphicsScene(this);
    setScene(scene);
    m_proxy = scene->addWidget(window);
    // The proxy shows what its widget shows; the widget gets no window of its own.
    window->show();
    resize(PhoneWindow::Width, PhoneWindow::Height);
    fit();
}

ScaledHost::~ScaledHost()
{
    // Out of the scene first: a proxied window that closes hands the scene's
    // focus on to the items being torn down.
    if (m_proxy && m_window)
        m_proxy->setWidget(nullptr);
    delete m_window.data();
}

PhoneWindow *ScaledHost::phoneWindow() const
{
    return m_window;
}

QRectF ScaledHost::phoneRect() const
{
    return m_proxy ? m_proxy->sceneBoundingRect() : QRectF();
}

ScaledHost *ScaledHost::of(const QWidget *window)
{
    QGraphicsProxyWidget *proxy = window ? window->window()->graphicsProxyWidget() : nullptr;
    if (!proxy || !proxy->scene())
        return nullptr;
    for (QGraphicsView *view : proxy->scene()->views()) {
        if (auto *host = qobject_cast<ScaledHost *>(view))
            return host;
    }
    return nullptr;
}

QWidget *ScaledHost::shownWidget(QWidget *window)
{
    ScaledHost *host = of(window);
    return host ? static_cast<QWidget *>(host) : window;
}

QWidget *ScaledHost::focusWidget()
{
    QWidget *focus = QApplication::focusWidget();
    auto *host = qobject_cast<ScaledHost *>(focus);
    if (!host)
        return focus;
    auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(host->scene()->focusItem());
    QWidget *inner = proxy ? proxy->widget() : nullptr;
    if (!inner)
        return nullptr;
    return inner->focusWidget() ? inner->focusWidget() : inner;
}

void ScaledHost::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

void ScaledHost::changeEvent(QEvent *event)
{
    // The phone window inside is no native window: it hears of the host's
    // activation from here.
    if (event->type() == QEvent::ActivationChange && m_window) {
        QEvent change(QEvent::ActivationChange);
        QCoreApplication::sendEvent(m_window, &change);
    }
    QGraphicsView::changeEvent(event);
}

void ScaledHost::fit()
{
    if (!m_window || !m_proxy)
        return;
    const qreal w = std::max(1, width());
    const qreal h = std::max(1, height());
    // Portrait: the design's width fills the screen's. Landscape: the design
    // keeps its size. Either way never taller than the screen allows for the
    // smallest design height.
    const qreal byWidth = w > h ? 1.0 : w / PhoneWindow::Width;
    m_scale = std::min(byWidth, h / PhoneWindow::MinimumHeight);
    const int designHeight = std::max(PhoneWindow::MinimumHeight, int(std::lround(h / m_scale)));
    m_window->resize(PhoneWindow::Width, designHeight);
    m_proxy->setScale(m_scale);
    m_proxy->setPos(std::round((w - PhoneWindow::Width * m_scale) / 2), 0);
    scene()->setSceneRect(0, 0, w, h);
}
