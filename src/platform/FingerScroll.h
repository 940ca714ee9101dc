#pragma once

class QAbstractScrollArea;

// Finger scrolling for Qt's own scroll areas (the pickers' wheels, web
// pages, the picture chooser's list), with the glide of the app's lists
// (KineticPan): a drag scrolls and glides on, a tap stays a tap for the
// area, and a drag never ends as a click or a link followed. The area owns
// what this installs.
namespace FingerScroll {
void enable(QAbstractScrollArea *area);
}
