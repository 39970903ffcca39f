/*
 * Builds the company dialog and carries out the switch it offers. showCompanyPicker opens a
 * CompanyPicker, which watches the session and rebuilds its column of cards when that changes.
 * Pressing a card leads to choose, which closes the dialog, passes the leave guard and then starts
 * switchCompany. That coroutine sets the active company, rebuilds the router's page and runs the
 * follow-up, in that order. The dialog may be gone by then, so the switch works from guarded
 * pointers to the scope and the window and from its own copy of the slug.
 */
#include "widgets/company_picker.h"

#include "controls/capped_scroll.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "models/app_error.h"
#include "state/auth_provider.h"
#include "state/shared_state.h"
#include "widgets/company_logo.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr char32_t kManageIcon = lucide::kSettings2;
constexpr char32_t kOfficeIcon = lucide::kMapPin;
constexpr char32_t kPhoneIcon = lucide::kPhone;
constexpr char32_t kMailIcon = lucide::kMail;
constexpr char32_t kRoleIcon = lucide::kShield;
constexpr char32_t kCheckIcon = lucide::kCheckCircle2;
constexpr int kLogoBox = 72;

// The card's veil: white over both themes, stronger while hovered.
constexpr double kVeilLight = 0.45;
constexpr double kVeilLightHover = 0.7;
constexpr double kVeilDark = 0.07;
constexpr double kVeilDarkHover = 0.14;
inline QColor veilWhite() {
    return QColor(Qt::white);
}

// An engaged but empty string counts as absent, so an empty field adds no line to the card.
bool present(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// A Lucide glyph in a colour of the tokens, in a fixed box.
class Glyph : public QWidget {
public:
    Glyph(char32_t icon, double size, std::function<QColor(const VTokens&)> colour,
          QWidget* parent = nullptr)
        : QWidget(parent), icon_(icon), size_(size), colour_(std::move(colour)) {
        // Rounded up so that a fractional size still fits: 12.5 would get a box of 13.
        const int side = int(std::ceil(size));
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is worked out from the tokens at each paint, so the glyph stores none that a
        // change of theme could leave stale.
        paintLucide(painter, QRectF(rect()), icon_, size_, colour_(VThemeScope::of(this)));
    }

private:
    char32_t icon_;
    double size_;
    std::function<QColor(const VTokens&)> colour_;
};

// The page on show in `window` was built from the other company's data, and not every page
// reads its data through the providers the switch resets (the bank ledger asks for its month
// itself): it is built anew, as navigation would build it.
QCoro::Task<> switchCompany(QPointer<kit::ProviderScope> scope, QString slug,
                            QPointer<QWidget> window) {
    // The scope is checked here and again after the await, because the widgets can be destroyed
    // while the request is under way.
    if (!scope)
        co_return;
    kit::ProviderContainer* container = &scope->container();
    try {
        QCoro::Task<> request = container->notifier(authProvider).setActiveCompany(slug);
        co_await std::move(request);
    } catch (const std::exception&) {
        // The session stays on the company it had; the dialog is gone, nothing to tell.
        co_return;
    }
    // The container was reached through the scope, so the raw pointer is used again only once the
    // scope is known to be alive.
    if (!scope)
        co_return;
    // A window that has gone skips only the rebuild; the follow-up below still runs.
    if (window) {
        if (kit::Router* router = kit::Router::of(window))
            router->rebuild();
    }
    const CompanySwitchFollowUp followUp = container->read(companySwitchFollowUpProvider);
    if (followUp)
        followUp(*container);
}

}  // namespace

// The value is a function, so reading the provider does nothing by itself: the caller decides when
// the preferences are invalidated and in which container.
const kit::Provider<CompanySwitchFollowUp> companySwitchFollowUpProvider(
    [](kit::Ref) -> CompanySwitchFollowUp {
        return [](kit::ProviderContainer& container) {
            container.invalidate(sidebarNavPrefsProvider);
        };
    },
    {.keepAlive = true});

QCoro::Task<> showCompanyPicker(QWidget* context) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    VDialogBuilder builder = [&container](VDialogRoute&) -> QWidget* {
        return new CompanyPicker(container);
    };
    // The dialog's result is dropped. A company chosen in it is handled by choose, not reported
    // through this task.
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, std::move(builder));
    co_await std::move(dialog);
}

// ---- CompanyCard ----

CompanyCard::CompanyCard(const UserCompany& company, bool active, std::function<void()> onChoose,
                         QWidget* parent)
    : Hoverable(parent),
      company_(company),
      active_(active),
      hover_(new kit::AnimationController(kHoverMs, this)) {
    const QString name = company.name.isEmpty() ? QStringLiteral("Azienda") : company.name;
    setAccessibleName(name);
    // The thicker edge and the check mark are only visual; this tells assistive technology the
    // same.
    if (active)
        setAccessibleDescription(QStringLiteral("Azienda attiva"));
    setOnTap(std::move(onChoose));
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered) {
            hover_->forward();
        } else {
            hover_->reverse();
        }
    });

    // The logo is positioned by hand inside a box of fixed size, so the row can centre the box
    // without stretching the logo. Like the labels, the box lets the mouse through to the card.
    auto* logoBox = new QWidget;
    logoBox->setFixedSize(kLogoBox, kLogoBox);
    logoBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* logo = new CompanyLogo(company, kLogoBox, /*large=*/true, logoBox);
    logo->setGeometry(0, 0, kLogoBox, kLogoBox);

    // Each label is recorded in texts_ as it is made, and lines() returns that order. Labels must
    // therefore be created from top to bottom.
    auto text = [this](const QString& shown, ToneTextOptions options) {
        auto* label = new ToneText(shown, std::move(options));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts_ << label;
        return label;
    };
    std::vector<std::pair<char32_t, QString>> details;
    if (present(company.sedeLegale))
        details.emplace_back(kOfficeIcon, *company.sedeLegale);
    if (present(company.telefono))
        details.emplace_back(kPhoneIcon, *company.telefono);
    if (present(company.email))
        details.emplace_back(kMailIcon, *company.email);
    if (!company.accessRole.isEmpty())
        details.emplace_back(kRoleIcon, QStringLiteral("Ruolo: ") + company.accessRole);

    // Beside a logo taller than the text, the extra height opens between the lines: between
    // the detail lines when there are any, else between the name and the VAT number.
    const bool spreadTexts = details.empty();
    // The factors decide who takes the spare height. With 20 px to spare and two details, the name
    // and the VAT number have factor 0 and each detail row has factor 1, so each row gets 10.
    // Without details, the name and the VAT number share the 20 instead, or the name takes it all
    // when there is no VAT number.
    std::vector<kit::Node> lines{
        Flex(spreadTexts ? 1 : 0, text(name, {.pixelSize = 15,
                                              .weight = QFont::Bold,
                                              .lineHeight = 1.25,
                                              .colour = tone::foreground}))};
    if (present(company.piva)) {
        lines.push_back(Gap(3));
        lines.push_back(
            Flex(spreadTexts ? 1 : 0, text(QStringLiteral("P.IVA ") + *company.piva,
                                           {.pixelSize = 12.5, .colour = tone::muted})));
    }
    for (const auto& [icon, shown] : details) {
        lines.push_back(Gap(3));
        // The Spacer below the glyph takes the rest of the row's height, which keeps the glyph
        // near the top, beside the first line of a taller text.
        lines.push_back(Flex(
            1,
            Row{spacing(6), Column{padding(0, 2, 0, 0), new Glyph(icon, 13, tone::muted), Spacer()},
                Flex(1,
                     text(shown, {.pixelSize = 12.5, .lineHeight = 1.3, .colour = tone::muted}))}));
    }

    // Null on a card that is not active; the row below then also puts an empty node in place of
    // the 8 px gap.
    QWidget* check =
        active ? new Glyph(kCheckIcon, 20, [](const VTokens& t) { return tone::ink(t, t.primary); })
               : nullptr;
    Row{padding(14),
        Align(Qt::AlignVCenter, logoBox),
        Gap(14),
        Flex(1, Column(lines)),
        check ? Gap(8) : kit::Node(),
        Align(Qt::AlignVCenter, check)}
        .applyTo(this);
}

QStringList CompanyCard::lines() const {
    QStringList shown;
    for (const ToneText* text : texts_) shown << text->text();
    return shown;
}

double CompanyCard::hoverValue() const {
    return hover_->value();
}

void CompanyCard::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = hover_->value();
    const double rest = tokens.isDark ? kVeilDark : kVeilLight;
    const double hovered = tokens.isDark ? kVeilDarkHover : kVeilLightHover;
    QColor fill = veilWhite();
    // Blends linearly from the resting veil to the hovered one. In the light theme, halfway
    // through the animation, this gives 0.45 + (0.7 - 0.45) * 0.5 = 0.575.
    fill.setAlphaF(float(rest + (hovered - rest) * t));
    const double edge = active_ ? 1.6 : 1.0;
    // A stroke is centred on its path, so the shape is inset by half the edge to keep the whole
    // stroke inside the widget: 0.8 px a side on the active card, 0.5 on the others.
    const QRectF box = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    const QPainterPath path = squircle(box, kRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(active_ ? tokens.primary : tokens.border, edge));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// ---- CompanyPicker ----

struct CompanyPicker::Parts {
    // The widgets are made before the picker itself, because the base frame needs them in its
    // constructor and the members need the same pointers afterwards. The public constructor makes
    // one set and hands it to the private one.
    ToneText* title;
    QWidget* list;
    CappedScroll* body;
    QWidget* actions;
    VButton* manage;

    static Parts make() {
        Parts parts;
        // Left empty here; rebuild() sets the text, which depends on the number of companies.
        parts.title = new ToneText(
            QString(), {.pixelSize = 18, .weight = QFont::DemiBold, .colour = tone::foreground});
        parts.list = new QWidget;
        // The cards are replaced on every change of session, so their column stays a plain
        // layout.
        auto* column = new QVBoxLayout(parts.list);
        column->setContentsMargins(0, 0, 0, 0);
        // The gaps between cards are explicit spacing items added by rebuild(), so the layout adds
        // none of its own.
        column->setSpacing(0);
        // The list's height limit is a share of the window's height, computed by this callback: in
        // a window 800 px high it is 480.
        parts.body = new CappedScroll(parts.list, [](const QWidget& self) {
            return int(self.window()->height() * CompanyPicker::kListShare);
        });
        parts.manage = new VButton({.label = QStringLiteral("Gestisci aziende"),
                                    .icon = kManageIcon,
                                    .variant = VVariant::outline,
                                    .size = VSize::sm});
        parts.actions = Row{Spacer(), parts.manage}.build();
        return parts;
    }
};

CompanyPicker::CompanyPicker(kit::ProviderContainer& container, QWidget* parent)
    : CompanyPicker(container, Parts::make()) {
    if (parent)
        setParent(parent);
}

CompanyPicker::CompanyPicker(kit::ProviderContainer& container, Parts parts)
    : VDialogFrame({.titleLabel = parts.title,
                    .subtitle = QStringLiteral(
                        "L’azienda scelta determina clienti, fatture, documenti e tutto il "
                        "resto che vedi nell’app."),
                    .body = parts.body,
                    .maxWidth = kMaxWidth,
                    .actions = parts.actions}),
      container_(container),
      title_(parts.title),
      list_(parts.list),
      manage_(parts.manage) {
    manage_->setOnPressed([this] {
        // The router is looked up while the picker is still in the widget tree. After the pop that
        // lookup could fail, and the guarded pointer covers a router that goes away with the
        // route.
        const QPointer<kit::Router> router = kit::Router::of(this);
        if (VDialogRoute* route = VDialogRoute::of(this))
            route->pop();
        if (router)
            router->go(QStringLiteral("/aziende"));
    });
    // The subscription has to be stored before the first rebuild(), which reads the session
    // through it.
    session_ = container_.watch(authProvider, [this] { rebuild(); });
    rebuild();
}

CompanyPicker::~CompanyPicker() = default;

QString CompanyPicker::title() const {
    return title_->text();
}

// Only direct children count, so a card that rebuild() has detached is no longer listed even
// though its deletion is still pending.
QList<CompanyCard*> CompanyPicker::cards() const {
    return list_->findChildren<CompanyCard*>(QString(), Qt::FindDirectChildrenOnly);
}

void CompanyPicker::rebuild() {
    // The copy is kept for the whole function, since the companies and the active one may point
    // into it.
    const AuthState state = session_.read();
    const std::vector<UserCompany>& companies = state.companies();
    const QString title = companies.size() >= 2 ? QStringLiteral("Seleziona l’azienda")
                                                : QStringLiteral("La tua azienda");
    title_->setText(title);
    setAccessibleName(title);

    auto* column = static_cast<QVBoxLayout*>(list_->layout());
    // Cards are detached at once but deleted later, so one whose handler is still running is not
    // destroyed under it. With the widgets out, the loop after this one clears what remains in the
    // column: the spacing items and the stretch.
    for (CompanyCard* card : cards()) {
        column->removeWidget(card);
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    while (QLayoutItem* item = column->takeAt(0)) delete item;
    const UserCompany* active = state.activeCompany();
    for (const UserCompany& company : companies) {
        const bool isActive = active && active->slug == company.slug;
        // The company is captured by value because the state it comes from ends with this
        // function.
        auto* card = new CompanyCard(company, isActive, [this, company] { choose(company); });
        column->addWidget(card);
        // The last card gets a gap as well, so three cards take 30 px of spacing in total.
        column->addSpacing(kCardGap);
    }
    column->addStretch(1);
    updateGeometry();
}

void CompanyPicker::choose(const UserCompany& company) {
    // The session, scope and window are all fetched before the pop, which takes the picker out of
    // the tree they are found through.
    const AuthState state = session_.read();
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(this);
    QWidget* const window = this->window();
    if (VDialogRoute* route = VDialogRoute::of(this))
        route->pop();
    const UserCompany* active = state.activeCompany();
    // Choosing the company already active only closes the dialog: no guard, no request, no page
    // rebuild.
    if (active && active->slug == company.slug)
        return;
    // A switch ends the pages built from the company's data, and what was typed on them: the
    // input is asked about first, as for any other way out.
    kit::LeaveGuard::whenLeft(window,
                              [scope, slug = company.slug, window = QPointer<QWidget>(window)] {
                                  // The task is not awaited. A QCoro task starts at once and runs
                                  // on by itself, which is why it owns everything it needs.
                                  switchCompany(scope, slug, window);
                              });
}

}  // namespace vellutara
