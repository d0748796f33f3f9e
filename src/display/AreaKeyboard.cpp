#include "display/AreaKeyboard.h"

#include "display/CBaseAreaView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace plyfold {

namespace {

bool TakesTabFocus(const QWidget* control) {
    return control != nullptr && control->isVisible() && control->isEnabled() &&
           (control->focusPolicy() & Qt::TabFocus) != 0;
}

std::vector<QWidget*> BoxFocusOrder(const BaseDisplayBox& box) {
    std::vector<QWidget*> order;
    box.AppendFocusOrder(order);
    order.erase(std::remove_if(order.begin(), order.end(),
                               [](const QWidget* c) { return !TakesTabFocus(c); }),
                order.end());
    return order;
}

// The focused control when it is one of the view's controls; null otherwise.
QWidget* FocusedControl(const CBaseAreaView* view) {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus->parentWidget() == view->ControlParent() ? focus : nullptr;
}

void Focus(QWidget* control, bool next) {
    control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

std::vector<QWidget*> AreaFocusOrder(const CBaseAreaView* view) {
    std::vector<QWidget*> order;
    for (const auto& box : view->boxes()) {
        const std::vector<QWidget*> own = BoxFocusOrder(*box);
        order.insert(order.end(), own.begin(), own.end());
    }
    return order;
}

bool StepAreaFocus(CBaseAreaView* view, bool next) {
    QPointer<QWidget> current = FocusedControl(view);
    if (current == nullptr) {
        return false;
    }
    // Half a window of the content beyond the control is brought into view first: boxes make
    // their controls only where they show, and a box in the same row whose controls sit lower
    // (a document's header beside its first pages) would otherwise be taken for the neighbour.
    const QRect client = view->ClientRect();
    const QRect place = current->geometry();
    // Where the control sits in the content: should scrolling release it, the control that
    // follows it is the first one beyond that point.
    const int contentY = place.top() + view->scrollPos();
    const int margin = client.height() / 2;
    if (next && place.bottom() > client.bottom() - margin) {
        view->OnVScroll(
            ScrollToPos{view->scrollPos() + place.bottom() - (client.bottom() - margin)});
    } else if (!next && place.top() < client.top() + margin) {
        view->OnVScroll(ScrollToPos{view->scrollPos() - (client.top() + margin - place.top())});
    }

    for (;;) {
        const std::vector<QWidget*> order = AreaFocusOrder(view);
        if (current != nullptr) {
            const auto it = std::find(order.begin(), order.end(), current.data());
            if (it != order.end()) {
                if (next && it + 1 != order.end()) {
                    Focus(*(it + 1), next);
                    return true;
                }
                if (!next && it != order.begin()) {
                    Focus(*(it - 1), next);
                    return true;
                }
            }
        } else {
            const auto beyond = [&](const QWidget* c) {
                const int y = c->geometry().top() + view->scrollPos();
                return next ? y > contentY : y < contentY;
            };
            if (next) {
                const auto it = std::find_if(order.begin(), order.end(), beyond);
                if (it != order.end()) {
                    Focus(*it, next);
                    return true;
                }
            } else {
                const auto it = std::find_if(order.rbegin(), order.rend(), beyond);
                if (it != order.rend()) {
                    Focus(*it, next);
                    return true;
                }
            }
        }
        // The neighbour has no control yet: bring more of the content in.
        const int before = view->scrollPos();
        view->OnVScroll(next ? ScrollStep::LineDown : ScrollStep::LineUp);
        if (view->scrollPos() == before) {
            return false; // the content ends here: the focus leaves the view
        }
    }
}

bool ScrollAreaByKey(CBaseAreaView* view, const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    bool towardsEnd = true;
    switch (key.key()) {
    case Qt::Key_PageUp:
        view->OnVScroll(ScrollStep::PageUp);
        towardsEnd = false;
        break;
    case Qt::Key_PageDown:
        view->OnVScroll(ScrollStep::PageDown);
        break;
    case Qt::Key_Up:
        view->OnVScroll(ScrollStep::LineUp);
        towardsEnd = false;
        break;
    case Qt::Key_Down:
        view->OnVScroll(ScrollStep::LineDown);
        break;
    case Qt::Key_Home:
        view->OnVScroll(ScrollStep::Top);
        towardsEnd = false;
        break;
    case Qt::Key_End:
        view->OnVScroll(ScrollToPos{view->contentHeight()});
        break;
    default:
        return false;
    }
    // The focus stays on what shows (the key came from inside the view): a focused control that
    // scrolled out, or went with its box, hands it to the first control in view, or to the last
    // one when scrolling back.
    const QRect client = view->ClientRect();
    QWidget* focus = FocusedControl(view);
    if (focus != nullptr && client.contains(focus->geometry())) {
        return true;
    }
    std::vector<QWidget*> shown = AreaFocusOrder(view);
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [&](const QWidget* c) { return !client.contains(c->geometry()); }),
                shown.end());
    if (!shown.empty()) {
        (towardsEnd ? shown.front() : shown.back())->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

int FocusSlotInBox(const CBaseAreaView* view, std::size_t index) {
    const QWidget* focus = FocusedControl(view);
    if (focus == nullptr || index >= view->boxes().size()) {
        return -1;
    }
    const std::vector<QWidget*> order = BoxFocusOrder(*view->boxes()[index]);
    const auto it = std::find(order.begin(), order.end(), focus);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

void FocusAfterRemoval(CBaseAreaView* view, std::size_t index, int slot) {
    const auto& boxes = view->boxes();
    for (const std::size_t candidate : {index, index - 1}) {
        if (candidate >= boxes.size()) { // index - 1 wraps past the end for the first box
            continue;
        }
        const std::vector<QWidget*> order = BoxFocusOrder(*boxes[candidate]);
        if (!order.empty()) {
            order[std::min(static_cast<std::size_t>(std::max(slot, 0)), order.size() - 1)]
                ->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    view->FocusFallback();
}

} // namespace plyfold
