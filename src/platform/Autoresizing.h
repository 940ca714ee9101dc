#pragma once

class QWidget;

// How a view of a layout follows its parent's height when the screen is
// taller or shorter than the layout was drawn for. A layout file marks a view
// with the dynamic property "autoresizing":
//   "height"  grows and shrinks with the parent (lists, pages, the map, forms)
//   "top"     keeps its distance to the parent's bottom (bars at the bottom)
// Views without it stay where the layout put them. Widths never change: the
// design is 320 points wide on every screen.
namespace Autoresizing {

// Makes every marked view under root follow its parent from now on; the
// parents' present heights are the ones the frames were drawn for.
void install(QWidget *root);

// One marked view, after it moved to another parent: it follows that parent
// from its present frame on. Does nothing for an unmarked view. Only install
// warns of an unknown value.
void follow(QWidget *view);

} // namespace Autoresizing
