#pragma once

#include <QGraphicsView>
#include <QPointer>

class PhoneWindow;
class QGraphicsProxyWidget;

// The native window around the phone window on a screen of any size. The
// design is 320 points wide: on a portrait screen the phone window is scaled
// uniformly to the screen's width and gets the height that leaves (in design
// points, so every layout stays exact); on a landscape screen it keeps its
// scale and width, centred, and takes the full height. The scaling is the
// painter's: text and vector pictures are drawn at the screen's resolution,
// not stretched from a smaller picture. Input (the mouse, fingers as Qt
// turns them into mouse events, keys, the input method) reaches the phone
// window through the proxy, in design points. QApplication sees only the
// host: its activation and focus are passed on from here (focusWidget).
class ScaledHost : public QGraphicsView
{
    Q_OBJECT
public:
    // The host shows window and owns it from now on.
    explicit ScaledHost(PhoneWindow *window, QWidget *parent = nullptr);
    ~ScaledHost() override;

    PhoneWindow *phoneWindow() const;
    // Screen pixels per design point.
    qreal scale() const { return m_scale; }
    // Where the phone window lies, in the host's pixels.
    QRectF phoneRect() const;

    // The host showing window, or null for a bare window.
    static ScaledHost *of(const QWidget *window);
    // What a picture of the window is taken from: its host, or itself.
    static QWidget *shownWidget(QWidget *window);
    // QApplication::focusWidget(), but inside a host the widget of the phone
    // window (or of a dialog over it) that has the focus: the application
    // sees only the host.
    static QWidget *focusWidget();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QPointer<PhoneWindow> m_window;
    QGraphicsProxyWidget *m_proxy = nullptr;
    qreal m_scale = 1.0;
};
