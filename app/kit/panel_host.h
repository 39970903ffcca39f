#pragma once

// The page frame that can cover its page with a panel, as the controls inside it see it: a
// control closes the panel it stands in, or asks whether it stands in such a frame, without
// knowing which frame that is.

class QWidget;

namespace vellutara::kit {

class PanelHost {
public:
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    virtual void closePanel() = 0;

    // The host among `context` and its ancestors; without one, the host made last (a control
    // in the overlay layer still closes the page's panel). Null when there is no host at all.
    static PanelHost* nearest(const QWidget* context);
    // True when `context` or an ancestor is a host; asks nothing else.
    static bool encloses(const QWidget* context);
    // Closes the panel of the nearest host, if any.
    static void close(const QWidget* context);
    // The host made last that still lives.
    static PanelHost* last();

protected:
    PanelHost();
    virtual ~PanelHost();
};

}  // namespace vellutara::kit
