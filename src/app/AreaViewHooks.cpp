/*
 * Builds the default hook set used by the main view. The two factories make the real area views
 * when the context carries a document list, and coloured placeholder panels when it does not. The
 * scroll hook acts only on CBaseAreaView widgets, and the command hook asks the output wrapper
 * before any CommandTarget. Each factory gives its widget the object name workArea or outputArea
 * on both branches, so a lookup by name finds either kind.
 */
#include "app/AreaViewHooks.h"

#include "app/CommandTarget.h"
#include "display/CBaseAreaView.h"
#include "display/COutputAreaView.h"
#include "display/COutputAreaWrapper.h"
#include "display/CWorkAreaView.h"

#include <QPalette>

namespace plyfold {

namespace {

// Stands in for an area while no document list is attached: an empty panel in the area's
// background colour.
QWidget* MakePanel(QWidget* parent, const char* name, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    // Without auto-fill the palette's Window colour is never painted, and the panel would show its
    // parent's background instead.
    panel->setAutoFillBackground(true);
    return panel;
}

} // namespace

AreaViewHooks DefaultAreaViewHooks() {
    AreaViewHooks hooks;
    hooks.createWorkArea = [](QWidget* parent, const AreaContext& context) -> QWidget* {
        if (context.documents == nullptr) {
            return MakePanel(parent, "workArea", QColor(CWorkAreaView::kBackground));
        }
        auto* area = new CWorkAreaView(context.documents, parent);
        area->setObjectName(QStringLiteral("workArea"));
        area->SetCommandSink(context.commandSink);
        area->SetFocusFallback(context.focusFallback);
        return area;
    };
    hooks.createOutputArea = [](QWidget* parent, const AreaContext& context) -> QWidget* {
        if (context.documents == nullptr) {
            return MakePanel(parent, "outputArea", QColor(COutputAreaWrapper::kBackground));
        }
        auto* area = new COutputAreaWrapper(context.documents, parent);
        area->setObjectName(QStringLiteral("outputArea"));
        area->SetCommandSink(context.commandSink);
        // The focus fallback goes to the wrapper's inner view, while the command sink is set on
        // the wrapper itself.
        area->view()->SetFocusFallback(context.focusFallback);
        return area;
    };
    hooks.scrollLine = [](QWidget* widget, bool down) {
        auto* area = qobject_cast<CBaseAreaView*>(widget);
        if (area == nullptr) {
            return false;
        }
        // A true `down` maps to LineDown and a false one to LineUp.
        area->OnVScroll(down ? ScrollStep::LineDown : ScrollStep::LineUp);
        return true;
    };
    hooks.offerCommand = [](QWidget* area, int commandId) {
        // The output wrapper answers through its own OnCommand. Any other widget takes a command
        // only if it derives from CommandTarget, so a placeholder panel takes none.
        if (auto* wrapper = qobject_cast<COutputAreaWrapper*>(area)) {
            return wrapper->OnCommand(commandId);
        }
        if (auto* target = dynamic_cast<CommandTarget*>(area)) {
            return target->OnCommand(commandId);
        }
        return false;
    };
    return hooks;
}

} // namespace plyfold
