#pragma once

// Where the drive pages take their colours: every colour of the browser, its rows, crumbs and
// quota bar is read here from the theme's tokens.

#include <QColor>

namespace vellutara {

struct VTokens;

namespace drive_colour {

// Folder icons, the quota fill below 90 %, the "Connettori" link.
QColor primary(const VTokens& tokens);
// File icons, sizes, secondary texts, the quota's track.
QColor muted(const VTokens& tokens);
QColor track(const VTokens& tokens);
// Names, strong crumbs.
QColor text(const VTokens& tokens);
// A full quota and the message of a listing that failed.
QColor danger(const VTokens& tokens);
// The current or hovered crumb.
QColor crumbFill(const VTokens& tokens);
// A row under the pointer: the accent at half opacity.
QColor rowHover(const VTokens& tokens);
// The frame of rows and of the listing's error box.
QColor frame(const VTokens& tokens);
// The spot a thumbnail takes while it loads.
QColor thumbPlaceholder(const VTokens& tokens);

}  // namespace drive_colour
}  // namespace vellutara
