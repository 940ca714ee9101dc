#pragma once

#include <QPointer>
#include <QWidget>

#include "ViewController.h"

// The one portrait window of the application: 320 points wide and as tall as
// the screen gives (at least 480, 568 by default). Qt scales points to device
// pixels, so high-density screens stay crisp; ScaledHost scales the whole
// window to a wider screen. Above the root screen it keeps the layers that
// cover everything: presented screens, the input panel of text fields, and
// overlays (alerts, progress indicators). They follow a change of height.
class PhoneWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 568; // the default
    static constexpr int MinimumHeight = 480;

    explicit PhoneWindow(QWidget *parent = nullptr);
    ~PhoneWindow() override;

    // The most recently created window still alive, or null.
    static PhoneWindow *current();

    // The window owns its root screen.
    void setRootViewController(ViewController *controller);
    ViewController *rootViewController() const { return m_root; }

    // Raises widget (a child of this window) above the screens.
    void addOverlay(QWidget *widget);

Q_SIGNALS:
    void activationChanged(bool active);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followHeight();

    QPointer<ViewController> m_root;
    // The height the layers were last laid out for.
    int m_laidOutHeight = Height;
};
