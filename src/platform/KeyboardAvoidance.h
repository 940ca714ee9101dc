#pragma once

#include <QList>
#include <QRect>

#include <optional>

class QWidget;

// Forms and what covers the bottom of the window while a field is edited:
// an on-screen keyboard the input method reports as shown, or our own input
// panel (a picker, the "done" bar). A form moves up only as far as the field
// being edited needs to stay above it, never so far that the field's top
// goes under the title bar, and not at all when nothing covers it.
namespace KeyboardAvoidance {

// The gap kept between the field and what covers the window.
constexpr int Margin = 8;

// How far (0 or less) a form moves, all in the coordinates of the form's
// parent: field is the field's rectangle while the form rests at y = 0,
// coveredTop the top of what covers the window (none: nothing does),
// visibleTop the highest place the field's top may reach. A row of the form
// (rows, at rest) that the title bar would cut in half goes wholly out of
// sight instead, as long as the field's top stays in sight.
int formShift(const QRect &field, std::optional<int> coveredTop, int visibleTop, const QList<QRect> &rows = {},
              int margin = Margin);

// The top, in container's coordinates, of the shown keyboard or input
// panel, the higher of the two; none when neither is shown.
std::optional<int> coveredTop(const QWidget *container);

// Keeps form (a screen's view, resting at y = 0 in its parent, whose top is
// the title bar's bottom) out from under the keyboard from now on: on every
// change of focus, of the keyboard and of the panel. Once per form.
void follow(QWidget *form);

} // namespace KeyboardAvoidance
