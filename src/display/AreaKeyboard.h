#pragma once

// Keyboard use of an area view beyond its visible part. The boxes make controls only for what
// shows, so the window's own Tab chain ends at the last control in view; these functions let the
// keyboard reach the rest:
// - Tab, Shift+Tab and the arrow keys that move between buttons step to the next (or previous)
//   control in the order of the boxes, scrolling the content until that control exists;
// - PageUp, PageDown, Up, Down, Home and End that no control takes scroll the area, and the focus
//   stays on a control in view;
// - when the document whose control holds the focus goes, the focus moves to the next document
//   (or the previous one, or the view's fallback, the command bar).

#include <cstddef>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plyfold {

class CBaseAreaView;

// Moves the focus from the view's focused control to the next (`next`) or previous control in
// the order of the boxes. Half a window of content beyond the control is scrolled into view
// first, then one line at a time until such a control exists.
// False when the focus is not on one of the view's controls or the content ends first: the
// window's Tab order then goes on outside the view.
bool StepAreaFocus(CBaseAreaView* view, bool next);

// Scrolls the view for a scrolling key (PageUp, PageDown, Up, Down, Home, End without modifiers)
// and keeps the focus on a control in view. False for any other key.
bool ScrollAreaByKey(CBaseAreaView* view, const QKeyEvent& key);

// The view's controls that take the focus from the keyboard, in the order of its boxes.
std::vector<QWidget*> AreaFocusOrder(const CBaseAreaView* view);

// The place of the focused control among the controls of box `index` (its AppendFocusOrder);
// -1 when the focus is not on one of them.
int FocusSlotInBox(const CBaseAreaView* view, std::size_t index);

// After the box at `index` went (the boxes behind it moved up one): focuses the control at `slot`
// of the box now at `index` (or its last control), else of the box before it, else calls the
// view's focus fallback.
void FocusAfterRemoval(CBaseAreaView* view, std::size_t index, int slot);

} // namespace plyfold
