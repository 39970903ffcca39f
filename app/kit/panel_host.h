#pragma once

// The page frame that can cover its page with a panel, as the controls inside it see it: a
// control opens a panel over its page, closes the panel it stands in, or asks whether it stands
// in such a frame, without knowing which frame that is.

#include <functional>

class QWidget;

namespace vellutara::kit {

// Builds the content of a panel: `context` is where it will stand, `close` the host's own
// close operation for its close and cancel controls.
using PanelBuilder = std::function<QWidget*(QWidget* context, const std::function<void()>& close)>;

class PanelHost {
public:
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // Replaces whatever panel is open.
    virtual void openPanel(PanelBuilder builder) = 0;
    virtual void closePanel() = 0;
    // What the panel's own close control does: closes it once what it holds typed is saved or
    // dropped by choice (kit/leave_guard.h); at once when it holds nothing.
    virtual void dismissPanel() { closePanel(); }

    // The host among `context` and its ancestors; without one, the host made last (a control
    // in the overlay layer still closes the page's panel). Null when there is no host at all.
    static PanelHost* nearest(const QWidget* context);
    // True when `context` or an ancestor is a host; asks nothing else.
    static bool encloses(const QWidget* context);
    // Opens a panel on the nearest host, if any.
    static void open(const QWidget* context, PanelBuilder builder);
    // Closes the panel of the nearest host, if any.
    static void close(const QWidget* context);
    // Dismisses the panel of the nearest host, if any, as its close control does.
    static void dismiss(const QWidget* context);
    // The host made last that still lives.
    static PanelHost* last();

protected:
    PanelHost();
    virtual ~PanelHost();
};

}  // namespace vellutara::kit
