/*
 * Implements the shared parts of the proposal panels: reading the payload, the radio list, the
 * outlined box and the run of an action. A panel describes its service call as a ProposalAction
 * and passes it to run(), directly or through runDismiss(). run() holds busy_ for the length of
 * the request and has the panel's refresh() bring the controls in line. Since the user can close
 * the panel during the wait, run() keeps its own copies of what it needs afterwards and asks
 * isShownNow() before touching the interface.
 */
#include "screens/proposte/proposal_common.h"

#include "controls/accessible_role.h"
#include "controls/control_access.h"
#include "controls/hoverable.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_dialog.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"

#include <QPainter>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

// Mixes each channel linearly, alpha included: t = 0 gives `from`, t = 1 gives `to`, and an alpha
// going from 0.2 to 1.0 stands at 0.6 when t is 0.5. t has to stay within 0 and 1 to keep the
// channels in range.
QColor ringBlend(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The circle of one option: its border grows from the thin muted ring to the thick primary one
// as the option becomes the selected one. Both rings are the shades that show a control on the
// glass; the hairline of cards would leave an unselected circle all but unseen.
class RadioCircle : public QWidget {
public:
    RadioCircle(kit::AnimationController* motion, QWidget* parent = nullptr)
        : QWidget(parent), motion_(motion) {
        setFixedSize(ProposalRadios::kCircle, ProposalRadios::kCircle);
        // Clicks pass through to the row, which handles the tap for circle and label alike.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(motion_, &kit::AnimationController::valueChanged, this,
                         [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const double t = motion_->value();
        // Goes from 1.5 to 5 pixels with the animation; halfway it is 1.5 + 3.5 * 0.5 = 3.25.
        const double width = ProposalRadios::kBorder +
                             (ProposalRadios::kSelectedBorder - ProposalRadios::kBorder) * t;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ringBlend(tone::edge(tokens, tokens.mutedForeground),
                                      tone::edge(tokens, tokens.primary), t),
                            width));
        painter.setBrush(Qt::NoBrush);
        // The stroke lies inside the 18 pixels, as a box border does.
        const double inset = width / 2.0;
        // A pen is centred on its path, hence the inset of half its width: at 5 pixels the path is
        // 13 wide and the stroke's outer edge meets the full 18.
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    // Not owned: the controller is a child of the ProposalRadios that made it.
    kit::AnimationController* motion_;
};

// The search starts at the parent, so the widget itself is never the answer; null in gives null
// out.
ModuleScaffold* scaffoldAbove(const QWidget* widget) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* scaffold = qobject_cast<ModuleScaffold*>(up))
            return scaffold;
    }
    return nullptr;
}

}  // namespace

QString proposalMessage(const Json& payload) {
    // value() throws on anything but an object, so that is checked first. It returns a temporary,
    // which the const reference keeps alive to the end of the function.
    const Json& message = payload.is_object() ? payload.value("message", Json()) : Json();
    return message.is_string() ? QString::fromStdString(message.get_ref<const std::string&>())
                               : QString();
}

std::optional<qint64> proposalIdOf(const Json& payload) {
    if (!payload.is_object())
        return std::nullopt;
    return jsonWhole(payload.value("proposalId", Json()));
}

QString payloadText(const Rec& payload, const char* key) {
    return payload.s(key);
}

// Builds one row per option and fills rows_ and motions_ in the order of options_, so one index
// addresses all three. Later code relies on their equal length.
ProposalRadios::ProposalRadios(std::optional<QString> value, QList<Option> options,
                               std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      options_(std::move(options)),
      onChanged_(std::move(onChanged)) {
    setAccessibleRole(this, QAccessible::Grouping);
    std::vector<kit::Node> rows;
    for (int index = 0; index < options_.size(); ++index) {
        const Option option = options_[index];
        auto* motion = new kit::AnimationController(kMotionMs, this);
        // Set directly and not animated, so the initial choice is already drawn selected when the
        // list first appears.
        motion->setValue(value_ && *value_ == option.first ? 1.0 : 0.0);
        motions_.push_back(motion);

        auto* row = new Hoverable;
        row->setCursorShape(Qt::PointingHandCursor);
        // Shared by the tap and the accessible press so both act alike. It only reports the value;
        // the circle moves once the owner calls setValue().
        const auto pick = [this, value = option.first] {
            if (onChanged_)
                onChanged_(value);
        };
        row->setOnTap(pick);
        setControlAccess(
            row, {.role = QAccessible::RadioButton,
                  .name = [label = option.second] { return label; },
                  .checked = [this, value = option.first] { return value_ && *value_ == value; },
                  .press = pick});
        row->setAccessibleName(option.second);
        auto* label = new ToneText(option.second, {.pixelSize = 14});
        Row{padding(0, kRowPadding, 0, kRowPadding), spacing(kGap),
            Align(Qt::AlignTop, new RadioCircle(motion)), Flex(1, label)}
            .applyTo(row);
        rows_.push_back(row);
        rows.push_back(row);
    }
    Column(rows).applyTo(this);
}

// Moves the selection without calling onChanged_, so an owner can call it from that callback
// without a loop. Going from "a" to "b" runs the first circle back from 1 and the second forward
// from 0, while the others stay at 0. An empty value deselects all.
void ProposalRadios::setValue(std::optional<QString> value) {
    value_ = std::move(value);
    for (int index = 0; index < options_.size(); ++index) {
        kit::AnimationController* motion = motions_[size_t(index)];
        const bool selected = value_ && *value_ == options_[index].first;
        // The status check leaves an animation already heading the right way alone, so setting the
        // same value again doesn't start it anew.
        if (selected && motion->value() < 1.0 &&
            motion->status() != kit::AnimationController::Status::Forward)
            motion->forward();
        else if (!selected && motion->value() > 0.0 &&
                 motion->status() != kit::AnimationController::Status::Reverse)
            motion->reverse();
        // The row's checked state is computed from value_, so value_ has to be updated before this
        // notice goes out.
        notifyAccessState(rows_[size_t(index)]);
    }
}

QWidget* ProposalRadios::row(int index) const {
    return index >= 0 && size_t(index) < rows_.size() ? rows_[size_t(index)] : nullptr;
}

double ProposalRadios::selection(int index) const {
    return index >= 0 && size_t(index) < motions_.size() ? motions_[size_t(index)]->value() : 0.0;
}

ProposalOutline::ProposalOutline(double radius, std::function<QColor(const VTokens&)> fill,
                                 QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

void ProposalOutline::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px line covers whole pixels and isn't cut at the
    // widget's edge.
    const QPainterPath shape = squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_);
    // Filled before the outline is drawn, so the border stays on top.
    if (fill_)
        painter.fillPath(shape, fill_(tokens));
    painter.setPen(QPen(tokens.border, 1.0));
    painter.drawPath(shape);
}

// id_ is read from payload_, which works because payload_ is declared first in the class; swapping
// the two declarations would read an unbuilt record.
ProposalPanel::ProposalPanel(const AppNotification& notification, std::function<void()> onChanged,
                             QWidget* parent)
    : QWidget(parent),
      payload_(Rec::of(notification.payload.json())),
      id_(proposalIdOf(payload_.json())),
      onChanged_(std::move(onChanged)) {}

// The dialog is asked first, then the page's scaffold, whose open panel must contain this widget:
// another panel may have taken its place. Plain visibility decides only when neither is found.
bool ProposalPanel::isShownNow() const {
    if (const VDialogRoute* route = VDialogRoute::of(this))
        return route->isOpen();
    if (const ModuleScaffold* scaffold = scaffoldAbove(this))
        return scaffold->isPanelOpen() && scaffold->panel() &&
               scaffold->panel()->isAncestorOf(this);
    return isVisible();
}

// Looks for the surroundings in the same order as isShownNow(), so a panel in a dialog pops that
// dialog and not the page's panel beneath it.
void ProposalPanel::close() {
    if (VDialogRoute* route = VDialogRoute::of(this)) {
        route->pop(true);
        return;
    }
    ModulePanel::close(this);
}

QCoro::Task<> ProposalPanel::runDismiss(std::function<QCoro::Task<>(qint64 id)> request,
                                        std::function<QString(const QString&)> errorText,
                                        std::function<void(kit::ProviderContainer&)> invalidate) {
    if (!id_ || busy_)
        co_return;
    // The id is copied into the request, so sending it doesn't depend on the panel still being
    // there.
    ProposalAction action{
        .request = [request = std::move(request), id = *id_]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<> sent = request(id);
            co_await std::move(sent);
            co_return ProposalOutcome{.text = QStringLiteral("Proposta scartata.")};
        },
        .errorText = std::move(errorText),
        .invalidate = std::move(invalidate)};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// `action` is taken by value, so it lives in this coroutine's frame and its callbacks stay valid
// across the wait. errorText is called without a check when the request throws, so an action must
// supply it; invalidate may be empty.
QCoro::Task<> ProposalPanel::run(ProposalAction action) {
    if (busy_ || !action.request)
        co_return;
    // Set before the request starts, so a second press returns at the check above.
    busy_ = true;
    refresh();

    // Everything needed after the wait is taken now, since `this` may be gone by then. The scope
    // is tracked separately because it can outlive the panel.
    const QPointer<ProposalPanel> self(this);
    const QPointer<kit::ProviderScope> scope(kit::ProviderScope::above(this));
    const std::function<void()> onChanged = onChanged_;
    ProposalOutcome outcome;
    std::optional<QString> failure;
    try {
        QCoro::Task<ProposalOutcome> request = action.request();
        outcome = co_await std::move(request);
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Two ways to fail: a thrown error, worded by errorText, or an outcome with ok = false, which
    // brings its own text. Either way the panel stays open and becomes usable again.
    if (failure || !outcome.ok) {
        if (self && self->isShownNow()) {
            toast(self, failure ? action.errorText(*failure) : outcome.text, {.error = true});
            self->busy_ = false;
            self->refresh();
        } else if (self) {
            // Closed or closing but not yet destroyed: the flag is cleared without a toast or a
            // refresh.
            self->busy_ = false;
        }
        co_return;
    }
    // The service has done it: the page and the registries learn of it even when the user
    // closed the panel meanwhile.
    if (self && self->isShownNow())
        toast(self, outcome.text);
    if (onChanged)
        onChanged();
    if (scope && action.invalidate)
        action.invalidate(scope->container());
    // Asked again because the callbacks above may have closed or destroyed the panel. busy_ is
    // left set after success, so the buttons can't fire again while the panel closes.
    if (self && self->isShownNow())
        self->close();
}

}  // namespace vellutara
