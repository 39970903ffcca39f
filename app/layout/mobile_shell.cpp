/*
 * Lays out the phone shell: top bar, page with the chat overlay above it, bottom bar, and a layer
 * with a scrim and the modules sheet over everything. Taps on a page entry or a tile go through
 * MobileShell::go, which closes the sheet and asks the router to move; setLocation then brings the
 * new path to the overlay, the sheet and the bar. sheetOpen_ is the one state behind the layer:
 * syncLayer, placeLayer and syncBar derive visibility, position and highlights from it and from
 * two animations. In test runs a polled file can also play a synthetic drag on the window.
 */
#include "mobile_shell.h"

#include "chat/chat_controller.h"
#include "chat/chat_overlay.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/test_env.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/async_value.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/mobile_top_bar.h"
#include "layout/shell_colours.h"
#include "models/shared_records.h"
#include "state/shared_state.h"
#include "widgets/company_picker.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t _aziendaIcon = lucide::kBuilding2;
constexpr char32_t _moduliIcon = lucide::kLayoutGrid;
constexpr int _margin = 8;
constexpr int _barHeight = 62;
constexpr double _barRadius = 24.0;
// The sheet stands this far above the window's bottom edge, clear of the bottom bar.
constexpr int _sheetLift = 80;
// Share of the sheet's height it is lowered by when the slide starts: a sheet 500 high begins 60
// lower and rises from there.
constexpr double _sheetDrop = 0.12;
// This platform's windows have no bottom safe area.
constexpr int _bottomInset = 0;

// Scales the alpha the colour already has instead of replacing it: alpha 0.5 at opacity 0.5 gives
// 0.25. Opacities outside 0 to 1 are clamped.
QColor _withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

// The dimming behind the sheet; a tap on it closes the sheet.
class Scrim : public QWidget {
public:
    Scrim(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(shell_colours::kSheetScrim));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepted so that Qt does not offer the press to the parent widgets as well.
        event->accept();
        onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Between the tiles: presses stay inside the sheet.
class SheetBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// One device serves every synthetic event. It is static, so pointers to it held by events stay
// valid, and it presents itself as a finger on a touch screen with one point and no buttons.
const QPointingDevice* _dragDevice() {
    static const QPointingDevice device(QStringLiteral("vellutara-drag"), SyntheticDrag::kDeviceId,
                                        QInputDevice::DeviceType::TouchScreen,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position, 1, 0);
    return &device;
}

}  // namespace

// The order counts: syncBar reads index 0 as the home entry and index 1 as the chat entry, and the
// shell adds its two other entries after these.
const QList<NavItem> phoneBarItems{
    {QStringLiteral("Home"), QStringLiteral("/"), lucide::kLayoutDashboard},
    {QStringLiteral("Chat"), QStringLiteral("/chat"), lucide::kMessageCircle},
};

// The slash added to the route keeps "/chat" on at "/chat/5" but off at "/chatter".
bool isRouteOn(const QString& location, const QString& route) {
    if (route == QLatin1String("/"))
        return location == route;
    return location == route || location.startsWith(route + QLatin1Char('/'));
}

// ---- BarItem ----------------------------------------------------------------------------

BarItem::BarItem(char32_t icon, QString label, std::function<void()> onTap, QWidget* parent)
    : Hoverable(HoverableOptions{.onTap = std::move(onTap)}, parent),
      icon_(icon),
      label_(std::move(label)),
      fill_(new kit::AnimationController(kFadeMs, this)) {
    fill_->setCurve(QEasingCurve::OutCubic);
    // The fade only changes a number; each step has to ask for the repaint that shows it.
    connect(fill_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    setAccessibleName(label_);
    setMinimumHeight(_barHeight);
}

void BarItem::setActiveEntry(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    if (active)
        fill_->forward();
    else
        fill_->reverse();
    // Ink and font weight switch at once with active_, without waiting for the first step of the
    // fade.
    update();
}

double BarItem::activeValue() const {
    return fill_->curvedValue();
}

void BarItem::paintEvent(QPaintEvent*) {
    const VTokens& v = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(5, 5, -5, -5);
    const double fill = activeValue();
    if (fill > 0.0) {
        const double opacity = v.isDark ? 0.3 : 0.14;
        // The fade scales the full opacity: halfway in a light theme the fill stands at 0.14 * 0.5
        // = 0.07.
        painter.fillPath(squircle(area, 19), _withOpacity(v.primary, opacity * fill));
    }
    const QColor ink = active_ ? v.primary : _withOpacity(v.foreground, 0.78);
    const QFont font = interFont(10.5, active_ ? QFont::Bold : QFont::Medium);
    const QFontMetricsF metrics(font);
    // Icon 21, gap 3 and one line of text, centred as a block; the label box below starts at top +
    // 24 for the same reason.
    const double height = 21 + 3 + metrics.height();
    const double top = area.center().y() - height / 2;
    paintLucide(painter, QRectF(area.center().x() - 10.5, top, 21, 21), icon_, 21, ink);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF labelBox(area.left(), top + 24, area.width(), metrics.height());
    painter.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine,
                     kit::elidedLine(metrics, label_, Qt::ElideRight, labelBox.width()));
}

// ---- ModuleTile -------------------------------------------------------------------------

namespace {

// heightForWidth, labelBox and paintEvent all use these four sizes, so the height asked for and
// the place of the label change together.
constexpr int _tileSide = 6;
constexpr int _tileTopBottom = 12;
constexpr int _tileIcon = 24;
constexpr int _tileGap = 7;

// Bold text runs wider and may wrap differently, so measuring and painting must both take the font
// from here.
QFont _tileFont(bool current) {
    return interFont(11.5, current ? QFont::Bold : QFont::Medium);
}

// The label's lines at `width`: at most two, the second cut with an ellipsis.
QStringList _tileLines(const QString& text, const QFont& font, double width) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no text range until it gets a width, so this comes before textLength and
        // before the next createLine.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes all the text that is left, not just what would fit, so that
            // eliding shows an ellipsis when something is cut. Line breaks in the rest become
            // spaces.
            lines << kit::elidedLine(QFontMetricsF(font), text.mid(line.textStart()).simplified(),
                                     Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

ModuleTile::ModuleTile(NavItem item, bool current, std::function<void()> onTap, QWidget* parent)
    : Hoverable(HoverableOptions{.onTap = std::move(onTap)}, parent),
      item_(std::move(item)),
      current_(current),
      hover_(new kit::AnimationController(kLookMs, this)) {
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    setAccessibleName(item_.label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the grid ask heightForWidth, so a tile whose label wraps gets a taller row.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize ModuleTile::sizeHint() const {
    return QSize(96, heightForWidth(96));
}

// The fixed part is 2 * 12 + 24 + 7 = 55; two lines with a spacing of 14 make 83. The result is
// rounded up so the last line is not clipped, and an empty label still counts as one line.
int ModuleTile::heightForWidth(int width) const {
    const QFont font = _tileFont(current_);
    const int lines = int(_tileLines(item_.label, font, std::max(1, width - 2 * _tileSide)).size());
    const double text = QFontMetricsF(font).lineSpacing() * std::max(1, lines);
    return int(std::ceil(2 * _tileTopBottom + _tileIcon + _tileGap + text));
}

QRectF ModuleTile::labelBox() const {
    return QRectF(rect()).adjusted(_tileSide, _tileTopBottom + _tileIcon + _tileGap, -_tileSide,
                                   -_tileTopBottom);
}

void ModuleTile::paintEvent(QPaintEvent*) {
    const VTokens& v = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one pixel outline lies within the widget instead of being cut
    // at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = squircle(box, 12);
    QColor fill;
    QColor edge;
    // The current tile has fixed colours and does not react to the pointer.
    if (current_) {
        fill = _withOpacity(v.primary, 0.14);
        edge = _withOpacity(v.primary, 0.35);
    } else {
        const double rest = v.isDark ? 0.07 : 0.45;
        const double hovered = v.isDark ? 0.14 : 0.7;
        // Moves from the resting to the hovered opacity: halfway in a light theme 0.45 + 0.25 *
        // 0.5 = 0.575.
        const double opacity = rest + (hovered - rest) * hover_->value();
        fill = _withOpacity(QColor::fromRgba(shell_colours::kTileFill), opacity);
        edge = v.border;
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
    const QColor icon = current_ ? v.primary : v.foreground;
    paintLucide(painter,
                QRectF(width() / 2.0 - _tileIcon / 2.0, _tileTopBottom, _tileIcon, _tileIcon),
                item_.icon, _tileIcon, icon);
    const QFont font = _tileFont(current_);
    painter.setFont(font);
    painter.setPen(v.foreground);
    const QRectF text = labelBox();
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    double y = text.top();
    // Wrapped again at the painted width with the same helper and font as heightForWidth, so the
    // lines match the height that was reserved.
    for (const QString& line : _tileLines(item_.label, font, text.width())) {
        painter.drawText(QRectF(text.left(), y, text.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

// ---- ModulesSheet -----------------------------------------------------------------------

namespace {

// Holds what does not depend on the theme; the constructor sets the fill from the current theme.
GlassStyle _sheetStyle() {
    GlassStyle style;
    style.radius = ModulesSheet::kRadius;
    style.padding = QMargins(ModulesSheet::kPadding, ModulesSheet::kPadding, ModulesSheet::kPadding,
                             ModulesSheet::kPadding);
    style.shadows = {sheetShadow()};
    return style;
}

}  // namespace

// Builds the title and the scrolling grid, colours them, then subscribes to the navigation
// preferences and the custom modules. The parent must already stand inside a provider scope,
// because the container is looked up from it here.
ModulesSheet::ModulesSheet(std::function<void(const QString&)> onGo, QString location,
                           QWidget* parent)
    : GlassSurface(nullptr, _sheetStyle(), parent),
      onGo_(std::move(onGo)),
      location_(std::move(location)) {
    auto* body = new SheetBody;
    auto* title = new QLabel(QStringLiteral("Moduli"));
    title->setFont(interFont(17, QFont::Bold));
    title_ = title;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The grid scrolls by wheel and drag; a bar would cut into the tiles.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    grid_ = new SheetBody;
    grid_->setAutoFillBackground(false);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(kGap);
    // Equal stretch on all three columns keeps a last row of one or two tiles at the normal tile
    // width.
    for (int index = 0; index < 3; ++index) gridLayout_->setColumnStretch(index, 1);
    scroll->setWidget(grid_);
    Column{title, Gap(10), Flex(1, scroll)}.applyTo(body);
    setChild(body);

    VThemeScope::watch(this, [this] {
        const VTokens& v = VThemeX::v(this);
        GlassStyle style = this->style();
        style.fill = shell_colours::sheetFill(v.isDark);
        setStyle(style);
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, v.foreground);
        title_->setPalette(palette);
        update();
    });
    // Repeats what the watcher above does; keep the two alike, or the colours would shift at the
    // first theme change.
    const VTokens& v = VThemeX::v(this);
    GlassStyle style = this->style();
    style.fill = shell_colours::sheetFill(v.isDark);
    setStyle(style);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, v.foreground);
    title_->setPalette(palette);

    kit::ProviderContainer& container = kit::ProviderScope::of(parent);
    prefs_ = container.watch(sidebarNavPrefsProvider, [this] { rebuild(); });
    custom_ = container.watch(customModulesProvider, [this] { rebuild(); });
    // Fills the grid for the first time. Its entriesChanged reaches nobody yet, as the owner can
    // connect only after construction.
    rebuild();
}

ModulesSheet::~ModulesSheet() = default;

void ModulesSheet::setLocation(const QString& location) {
    if (location_ == location)
        return;
    location_ = location;
    // A tile takes its current state only in its constructor, so a new path means new tiles.
    rebuild();
}

// The user's navigation entries come first, then the custom modules, such as id 7 at "/moduli/7".
// While the modules have no value, the list is just the navigation entries.
QList<NavItem> ModulesSheet::entries() const {
    QList<NavItem> entries = userNavItems(prefs_.read());
    const auto custom = custom_.read();
    if (custom.hasValue()) {
        for (const CustomModuleInstance& module : *custom.value()) {
            entries.append({module.label, QStringLiteral("/moduli/") + QString::number(module.id),
                            _moduliIcon});
        }
    }
    return entries;
}

// The height with every row in view: padding above and below, the title, the gap of 10 under it
// and the grid at the inner width. The 10 must match the Gap in the constructor.
int ModulesSheet::wantedHeight(int width) const {
    const int inner = std::max(0, width - 2 * kPadding);
    const int grid = gridLayout_->hasHeightForWidth() ? gridLayout_->totalHeightForWidth(inner)
                                                      : gridLayout_->totalSizeHint().height();
    return 2 * kPadding + title_->sizeHint().height() + 10 + grid;
}

// Returns the wanted height if it fits under the cap, and otherwise the height that ends after the
// last whole row. Say the part above the grid is 60, rows are 80 and the gap is 8: the sheet could
// end at 140, 228, 316 or 404, so a cap of 350 gives 316.
int ModulesSheet::fittedHeight(int width, int cap) const {
    const int wanted = wantedHeight(width);
    if (wanted <= cap)
        return wanted;
    // The grid scrolls: the sheet ends under the last row it shows whole, so no tile stands
    // cut in half at its foot with its label lost.
    const int inner = std::max(0, width - 2 * kPadding);
    const int tileWidth = std::max(1, (inner - 2 * kGap) / 3);
    const int above = 2 * kPadding + title_->sizeHint().height() + 10;
    int shown = above;
    for (qsizetype first = 0; first < tiles_.size(); first += 3) {
        int row = 0;
        // A row is as high as its tallest tile, and the last row may hold fewer than three.
        for (qsizetype index = first; index < std::min(first + 3, tiles_.size()); ++index)
            row = std::max(row, tiles_.at(index)->heightForWidth(tileWidth));
        const int next = shown + (first > 0 ? kGap : 0) + row;
        if (next > cap)
            break;
        shown = next;
    }
    // If not even the first row fits, the whole cap is used and that row is reached by scrolling.
    return shown > above ? shown : cap;
}

void ModulesSheet::rebuild() {
    // Deleted later, not now: a tap on a tile can lead through onGo_ and the router to setLocation
    // and back here while that tile is still handling the tap.
    for (ModuleTile* tile : std::as_const(tiles_)) tile->deleteLater();
    // The old tiles live on until the event loop runs, so they must leave the layout before new
    // ones take the same cells.
    for (ModuleTile* tile : std::as_const(tiles_)) gridLayout_->removeWidget(tile);
    tiles_.clear();
    const QList<NavItem> items = entries();
    for (qsizetype index = 0; index < items.size(); ++index) {
        const NavItem& item = items.at(index);
        auto* tile = new ModuleTile(
            item, isRouteOn(location_, item.route), [this, route = item.route] { onGo_(route); },
            grid_);
        // Filled row by row in threes: index 4 lands in row 1, column 1.
        gridLayout_->addWidget(tile, int(index / 3), int(index % 3));
        tiles_ << tile;
    }
    // The number of rows may have changed, and with it the height; the shell answers by placing
    // the sheet again.
    Q_EMIT entriesChanged();
}

// ---- The drag hook -----------------------------------------------------------------------

const QPointF SyntheticDrag::kStart(200, 640);

QString dragCommandFile() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("drag.txt"));
}

// Returns nothing when there is no file. A file that cannot be opened or holds no number still
// counts as a command, with distance 0; "300" with blanks around it gives 300.
std::optional<double> takeDragCommand(const QString& filePath) {
    QFile file(filePath);
    if (!file.exists())
        return std::nullopt;
    double distance = 0.0;
    if (file.open(QIODevice::ReadOnly)) {
        bool number = false;
        const double read = QString::fromUtf8(file.readAll()).trimmed().toDouble(&number);
        if (number)
            distance = read;
        file.close();
    }
    // Removed once read, so that the next poll does not play the same command again.
    file.remove();
    return distance;
}

// Gives kSteps evenly spaced points, leaving out the start. A positive distance goes up the
// screen: 300 ends at (200, 340).
QList<QPointF> SyntheticDrag::path(double distance) {
    QList<QPointF> points;
    for (int step = 1; step <= kSteps; ++step)
        points << QPointF(kStart.x(), kStart.y() - distance * step / kSteps);
    return points;
}

// Without a window there is nothing to play on and the result is null. Otherwise the drag is a
// child of the window and deletes itself after the release, so the caller must not keep or delete
// it.
SyntheticDrag* SyntheticDrag::play(QWindow* window, double distance) {
    if (!window)
        return nullptr;
    return new SyntheticDrag(window, distance);
}

SyntheticDrag::SyntheticDrag(QWindow* window, double distance)
    : QObject(window), window_(window), distance_(distance), last_(kStart) {
    kit::AnimationDriver& driver = kit::AnimationDriver::instance();
    // The press is delivered during construction, before the ticker is added, so no move can come
    // ahead of it.
    send(QEvent::MouseButtonPress, kStart);
    nextMs_ = driver.now() + kStepMs;
    ticker_ = driver.addTicker([this](qint64 now) { step(now); });
}

void SyntheticDrag::step(qint64 nowMs) {
    if (!window_ || nowMs < nextMs_)
        return;
    // Advances from the planned time, not from nowMs, so after a late tick the following ticks
    // catch up, one move each.
    nextMs_ += kStepMs;
    ++done_;
    // done_ counts from 1 and the points from 0; the last step thus reads the final point.
    send(QEvent::MouseMove, path(distance_).at(done_ - 1));
    if (done_ < kSteps)
        return;
    send(QEvent::MouseButtonRelease, last_);
    // This runs inside the ticker's own callback, so the object stops it and leaves its deletion
    // to the event loop.
    ticker_.stop();
    deleteLater();
}

// Follows Qt's convention for mouse events: a move names no button as its cause, and the held
// buttons are those after the event, so the left one is missing only on release.
void SyntheticDrag::send(int type, const QPointF& position) {
    const QPointF global = window_->mapToGlobal(position);
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent event(QEvent::Type(type), position, position, global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier, _dragDevice());
    last_ = position;
    // Delivered at once, so the event may live on the stack.
    QCoreApplication::sendEvent(window_, &event);
}

// ---- MobileShell -------------------------------------------------------------------------

MobileShell::MobileShell(QString location, QWidget* child, QWidget* parent)
    : QWidget(parent), location_(std::move(location)), child_(child) {
    // Lets a test run start with the sheet already open.
    sheetOpen_ = testEnv("VN_ACTION") == QLatin1String("modules");
    topBar_ = new MobileTopBar(this);
    pageHost_ = new QWidget;
    // The page is handed back by takeChild, so its host keeps its layout at hand.
    pageLayout_ = static_cast<QVBoxLayout*>(Column{Flex(1, child)}.applyTo(pageHost_));

    for (const NavItem& item : phoneBarItems) {
        const QString route = item.route;
        barItems_ << new BarItem(item.icon, item.label, [this, route] {
            // Each tap on the chat entry starts a new chat before moving to its page, even when
            // that page is already on show.
            if (route == QLatin1String("/chat"))
                kit::ProviderScope::of(this).notifier(chatControllerProvider).newChat();
            go(route);
        });
    }
    // Opens the picker over the present page and changes no path, which is why syncBar never
    // lights this entry.
    barItems_ << new BarItem(_aziendaIcon, QStringLiteral("Azienda"), [this] {
        setSheetOpen(false);
        showCompanyPicker(this);
    });
    // Switches the sheet, so a second tap closes it again. This must stay the fourth item, since
    // syncBar addresses the items by index.
    barItems_ << new BarItem(_moduliIcon, QStringLiteral("Moduli"),
                             [this] { setSheetOpen(!sheetOpen_); });
    std::vector<kit::Node> entryRow;
    for (BarItem* item : std::as_const(barItems_)) entryRow.push_back(Flex(1, item));
    bottomBar_ = new VGlass(_barRadius, Row(entryRow).build());
    bottomBar_->setFixedHeight(_barHeight);

    Column{Column{padding(_margin, _margin, _margin, 0), Flex(1, topBar_)},
           Flex(1, Column{padding(_margin, _margin, _margin, 0), Flex(1, pageHost_)}),
           Column{padding(_margin, _margin, _margin, _margin + _bottomInset), Flex(1, bottomBar_)}}
        .applyTo(this);

    // Laid out after the page so that it lies above it.
    overlay_ = new ChatOverlay(location_, false, pageHost_);
    overlay_->raise();

    // Belongs to no layout, so that it can cover the whole shell; placeLayer gives it and its
    // children their geometry.
    layer_ = new QWidget(this);
    layer_->setGeometry(rect());
    // Made before the sheet, because later siblings lie on top and the sheet must cover the scrim.
    scrim_ = new Scrim([this] { setSheetOpen(false); }, layer_);
    sheet_ = new ModulesSheet([this](const QString& route) { go(route); }, location_, layer_);
    // placeLayer reads slide_, which is made only further down, so nothing in between may cause a
    // rebuild of the sheet.
    connect(sheet_, &ModulesSheet::entriesChanged, this, [this] { placeLayer(); });
    auto* opacity = new QGraphicsOpacityEffect(layer_);
    // The layer owns the effect. syncLayer casts it back to an opacity effect without a check, so
    // no other kind may be set here.
    layer_->setGraphicsEffect(opacity);
    layerFade_ = new kit::AnimationController(kLayerFadeMs, this);
    layerFade_->setCurve(QEasingCurve::OutCubic);
    slide_ = new kit::AnimationController(kSheetSlideMs, this);
    slide_->setCurve(QEasingCurve::OutCubic);
    connect(layerFade_, &kit::AnimationController::valueChanged, this, [this] { syncLayer(); });
    connect(slide_, &kit::AnimationController::valueChanged, this, [this] { placeLayer(); });
    // Jumps both animations to their end. setSheetOpen(true) would not do, as it returns at once
    // when sheetOpen_ is already true.
    if (sheetOpen_) {
        layerFade_->setValue(1.0);
        slide_->setValue(1.0);
    }
    // Needs the sheet, the effect and both animations, so it comes after all of them.
    syncLayer();
    syncBar();

    // Outside test runs the timer is never made, dragPoll_ stays null and isPolling is false.
    if (testEnv("VN_TEST")) {
        dragPoll_ = new QTimer(this);
        dragPoll_->setInterval(kPollMs);
        connect(dragPoll_, &QTimer::timeout, this, [this] { pollDragCommand(); });
        dragPoll_->start();
    }
}

MobileShell::~MobileShell() = default;

void MobileShell::setLocation(const QString& location) {
    if (location_ == location)
        return;
    location_ = location;
    overlay_->setLocation(location);
    sheet_->setLocation(location);
    // A move to another page closes the sheet even if it did not start in the shell. The syncBar
    // after it is still needed, since with a closed sheet nothing else would update the bar.
    if (sheetOpen_)
        setSheetOpen(false);
    syncBar();
}

// Hands the page over to the caller: without a parent it is not destroyed with the shell. A second
// call returns null.
QWidget* MobileShell::takeChild() {
    QWidget* child = child_;
    if (child) {
        pageLayout_->removeWidget(child);
        child->setParent(nullptr);
    }
    child_ = nullptr;
    return child;
}

void MobileShell::setSheetOpen(bool open) {
    if (sheetOpen_ == open)
        return;
    sheetOpen_ = open;
    if (open) {
        layerFade_->forward();
        slide_->forward();
    } else {
        layerFade_->reverse();
        slide_->reverse();
    }
    // Done at once and not left to the first animation step: on opening, the layer has to become
    // visible, and on closing, it must stop taking presses right away.
    syncLayer();
    syncBar();
}

double MobileShell::sheetLayerValue() const {
    return layerFade_->curvedValue();
}

bool MobileShell::isPolling() const {
    return dragPoll_ && dragPoll_->isActive();
}

// True means that a command file was found and taken, also when there was no window handle to play
// it on.
bool MobileShell::pollDragCommand() {
    const std::optional<double> distance = takeDragCommand(dragCommandFile());
    if (!distance)
        return false;
    SyntheticDrag::play(window()->windowHandle(), *distance);
    return true;
}

void MobileShell::go(const QString& route) {
    // Closed here as well as in setLocation, because a tap on the page already shown brings no new
    // path and setLocation would not close it.
    setSheetOpen(false);
    if (kit::Router* router = kit::Router::of(this))
        router->go(route);
}

void MobileShell::syncBar() {
    const bool home = isRouteOn(location_, phoneBarItems.at(0).route);
    const bool chat = isRouteOn(location_, phoneBarItems.at(1).route);
    barItems_.at(0)->setActiveEntry(home && !sheetOpen_);
    barItems_.at(1)->setActiveEntry(chat && !sheetOpen_);
    barItems_.at(2)->setActiveEntry(false);
    // The fourth entry stands for every page without an entry of its own: "/fatture" lights it,
    // "/chat/5" does not. While the sheet is open it is the only one lit.
    barItems_.at(3)->setActiveEntry(sheetOpen_ || (!home && !chat));
}

void MobileShell::syncLayer() {
    const double value = layerFade_->curvedValue();
    static_cast<QGraphicsOpacityEffect*>(layer_->graphicsEffect())->setOpacity(value);
    // While closed (and closing) the layer lets every press through to the shell below.
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents, !sheetOpen_);
    // Stays visible after closing until the fade reaches 0; hiding it by sheetOpen_ alone would
    // cut the animation off.
    layer_->setVisible(sheetOpen_ || value > 0.0);
    if (layer_->isVisible()) {
        layer_->raise();
        placeLayer();
    }
}

// Works out the whole geometry from the shell's size, the window's height and the slide, so it can
// be called at any moment. In a shell 800 high, a sheet 500 high rests at 800 - 80 - 500 = 220 and
// starts its slide at 280.
void MobileShell::placeLayer() {
    layer_->setGeometry(rect());
    scrim_->setGeometry(layer_->rect());
    const int width = std::max(0, layer_->width() - 2 * _margin);
    const int cap = int(window()->height() * kSheetHeightShare);
    // Depends on the width, because narrower tiles wrap their labels and make the rows taller.
    const int height = sheet_->fittedHeight(width, cap);
    const int drop = int(std::round((1.0 - slide_->curvedValue()) * _sheetDrop * height));
    const int top = layer_->height() - _sheetLift - _bottomInset - height + drop;
    sheet_->setGeometry(_margin, top, width, height);
}

void MobileShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout resizes the layer, so an open sheet has to be placed again by hand; a hidden one
    // is placed by syncLayer when it appears.
    if (layer_->isVisible())
        placeLayer();
}

}  // namespace vellutara
