/*
 * Builds the dashboard page from two provided values: the summary, which a StatusView turns into
 * cards through buildContent, and the section preferences, which decide which cards are built.
 * Showing the screen subscribes it to the preferences and the auth state; preferences that differ
 * from shownPrefs_ make the StatusView build the content again. Choices in the customizer and the
 * year select go out through setSection, which on success invalidates both values, so the result
 * comes back by the same path. Switching company goes through the auth controller and then
 * invalidates the summary.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "controls/accessible_role.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/page_scroll.h"
#include "controls/reveal.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "controls/wrap_layout.h"
#include "core/dashboard_api.h"
#include "core/formatting.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/snapshot_animation.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/dashboard/dashboard_cascade.h"
#include "screens/dashboard/dashboard_grid.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "state/auth_provider.h"

#include <QDate>
#include <QHBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kSummaryCardRadius = 22.0;
constexpr int kSummaryCardPadding = 18;
constexpr int kSectionGap = 24;
constexpr int kPendingGap = 40;
constexpr int kPendingLineGap = 12;
constexpr int kYearSelectWidth = 86;
constexpr double kYearSelectHeight = 26.0;
// The menu opens wider than the 86-pixel select it belongs to.
constexpr double kYearMenuWidth = 100.0;
constexpr int kCompanySelectWidth = 230;
constexpr double kCompanySelectHeight = 36.0;

constexpr char32_t kTurnoverIcon = lucide::kTrendingUp;
constexpr char32_t kQuotesIcon = lucide::kFileText;
constexpr char32_t kJobsIcon = lucide::kBuilding2;
constexpr char32_t kAccountantIcon = lucide::kLandmark;
constexpr char32_t kTodoIcon = lucide::kListChecks;

// Stands in for the turnover when the summary has no record of it, so that a missing figure is not
// read as zero euros.
const QString kDash = QStringLiteral("—");

// The text options take a function of the tokens rather than a fixed colour, so the shade comes
// from whatever tokens are handed in.
QColor summaryMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor summaryForeground(const VTokens& tokens) {
    return tokens.foreground;
}

// The full text is also the accessible name, so it stays whole for a screen reader even where
// maxLines limits what is painted.
ToneText* summaryText(const QString& value, ToneTextOptions options) {
    auto* label = new ToneText(value, std::move(options));
    label->setAccessibleName(value);
    return label;
}

// The flag is captured by value because the glyph keeps the colour function after this call has
// returned.
LucideGlyph* icon(char32_t codePoint, double size, bool primary = false) {
    return new LucideGlyph(codePoint, size, [primary](const VTokens& tokens) {
        return primary ? tokens.primary : tokens.mutedForeground;
    });
}

GlassSurface* card(QWidget* body) {
    return new GlassSurface(
        body, GlassStyle{.radius = kSummaryCardRadius,
                         .padding = QMargins(kSummaryCardPadding, kSummaryCardPadding,
                                             kSummaryCardPadding, kSummaryCardPadding)});
}

// A missing record counts as 0, so the card shows "0" and not an empty value.
QString number(const std::optional<Rec>& record, const char* key) {
    return QString::number(record ? record->i(key) : 0);
}

// The count under `key` in words that agree with it (formatting.h's countPhrase).
QString counted(const std::optional<Rec>& record, const char* key, const QString& one,
                const QString& many) {
    return countPhrase(record ? record->i(key) : 0, one, many);
}

// The page's content, which plays the dashboard's own cascade in place of the fade every page
// gets from its status view: both at once would show the cards frozen while the page fades.
class DashboardContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Walks up the parents to the nearest Reveal and skips its entrance, unless that has already
    // played. This waits for the show event because the content has no parents yet while it is
    // being built.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
            if (auto* reveal = qobject_cast<Reveal*>(above)) {
                if (!reveal->hasPlayed())
                    reveal->skipEntrance();
                // The search ends at the nearest Reveal, played or not; those further out belong
                // to something larger than this page and keep their entrance.
                break;
            }
        }
    }
};

}  // namespace

// A section is shown unless the preferences say otherwise: a missing level on the way down
// (preferences, "sections", the section's entry) means visible. With {"sections": {"commesse":
// {"visible": false}}} "commesse" is hidden and "preventivi", which has no entry, is shown.
bool dashboardSectionVisible(const std::optional<Rec>& prefs, const char* section) {
    if (!prefs)
        return true;
    const std::optional<Rec> sections = prefs->o("sections");
    if (!sections)
        return true;
    const std::optional<Rec> entry = sections->o(section);
    if (!entry)
        return true;
    const Json& visible = entry->raw("visible");
    // Hidden takes a real boolean false; a value of another type leaves the section visible, and
    // get<bool>() is not reached for it.
    return !(visible.is_boolean() && !visible.get<bool>());
}

// DashboardStatCard

DashboardStatCard::DashboardStatCard(Options options, QWidget* parent)
    : QWidget(parent),
      title_(options.title),
      value_(options.value),
      subtitle_(options.subtitle),
      yearSelect_(qobject_cast<VSelect*>(options.yearSelect)) {
    // Absent parts become empty Nodes, so one layout serves cards with and without a year select
    // or an icon. The Spacer at the end keeps the text at the top when the card is given more
    // height than it needs.
    QWidget* body =
        Column{
            spacing(6),
            Row{spacing(8),
                Flex(1, Align(Qt::AlignVCenter,
                              summaryText(options.title, {.pixelSize = 14,
                                                          .weight = QFont::Medium,
                                                          .maxLines = 1,
                                                          .colour = summaryForeground}))),
                options.yearSelect ? Align(Qt::AlignVCenter, options.yearSelect) : Node(),
                options.icon ? Align(Qt::AlignVCenter, icon(options.icon, 16)) : Node()},
            Gap(2),
            summaryText(options.value, {.pixelSize = 26,
                                        .weight = QFont::Bold,
                                        .maxLines = 1,
                                        .colour = summaryForeground}),
            summaryText(options.subtitle, {.pixelSize = 12, .maxLines = 2, .colour = summaryMuted}),
            Spacer()}
            .build();
    Column{Flex(1, card(body))}.applyTo(this);
    setAccessibleName(options.title);
    setAccessibleRole(this, QAccessible::Grouping);
}

// DashboardPending

DashboardPending::DashboardPending(qint64 count, const QString& label, char32_t glyph,
                                   QWidget* parent)
    : QWidget(parent), count_(count), solid_(count >= 1) {
    // The count decides the badge as well as its text: 3 gives a VBadgeUi reading "3", while 0
    // gives a VBadge reading "0".
    const QString shown = QString::number(count);
    // The cast gives both branches one pointer type, which the conditional operator needs.
    QWidget* badge =
        solid_ ? static_cast<QWidget*>(new VBadgeUi(shown)) : new VBadge({.label = shown});
    Row{spacing(8), glyph ? Align(Qt::AlignVCenter, icon(glyph, 14)) : Node(),
        Align(Qt::AlignVCenter, badge),
        Align(Qt::AlignVCenter, summaryText(label, {.pixelSize = 14,
                                                    .maxLines = 1,
                                                    .colour = summaryForeground,
                                                    .wrap = QTextOption::NoWrap}))}
        .applyTo(this);
    // Number and label are joined into one name, as in "3 notifiche non lette", so they are read
    // out together.
    setAccessibleName(shown + QLatin1Char(' ') + label);
    setAccessibleRole(this, QAccessible::StaticText);
}

// DashboardSectionCustomizer

DashboardSectionCustomizer::DashboardSectionCustomizer(std::function<void(QString, bool)> onChanged,
                                                       QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    // The first function builds the button that toggles the popover, the second its rows. The
    // button's handler holds state by reference, so the state has to outlive the button.
    popover_ = new VPopover(
        [](VPopoverState& state) {
            auto* button = new VButton({.onPressed = [&state] { state.toggle(); },
                                        .label = QStringLiteral("Personalizza"),
                                        .icon = lucide::kSettings2,
                                        .variant = VVariant::outline,
                                        .size = VSize::sm});
            return button;
        },
        [this](std::function<void()> close) { return buildRows(std::move(close)); },
        {.side = PopSide::bottom,
         .align = PopAlign::end,
         .width = kWidth,
         .padding = QMargins(12, 12, 12, 12)});
    Row{popover_}.applyTo(this);
}

// Null when no row has been built for the section, which is also the case before the first
// buildRows.
VCheckbox* DashboardSectionCustomizer::box(const QString& section) const {
    for (const auto& [key, box] : boxes_) {
        if (key == section)
            return box;
    }
    return nullptr;
}

// Makes one row for each section definition in prefs_ and records its box in boxes_. The close
// function is left unnamed because a flipped box does not close the popover, so several sections
// can be changed in a row.
QWidget* DashboardSectionCustomizer::buildRows(std::function<void()>) {
    // Entries from an earlier build must go first: box() returns the first match, which would
    // otherwise be an old box.
    boxes_.clear();
    std::vector<Node> rows{
        spacing(4),
        summaryText(QStringLiteral("Sezioni della dashboard"),
                    {.pixelSize = 14, .weight = QFont::DemiBold, .colour = summaryForeground}),
        Gap(6)};
    const std::optional<Rec> defs = prefs_.o("sectionDefs");
    // Without an object of definitions the popover holds just its heading.
    if (defs && defs->json().is_object()) {
        for (auto it = defs->json().begin(); it != defs->json().end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            // The definition beside its key, not looked up again through the whole object.
            const Rec def = it.value().is_object() ? Rec::of(it.value()) : Rec();
            const QString label = def.s("label", key);
            // The box asks the same function as the cards, so a section without a saved preference
            // starts ticked, just as its card is shown.
            auto* box = new VCheckbox({.value = dashboardSectionVisible(prefs_, it.key().c_str())});
            // The flip below is stored in both the box and its row, so it holds the box through a
            // guarded pointer and does nothing once the box is gone.
            const QPointer<VCheckbox> guard(box);
            // Flipped at once and kept so, whatever the save brings: the row shows the choice.
            const auto flip = [this, guard, key] {
                if (!guard)
                    return;
                // The new value comes from the box and not from prefs_, which still holds the old
                // choice until the save has gone through and been read back. A second click before
                // that therefore flips back correctly.
                const bool next = !guard->value();
                guard->setValue(next);
                onChanged_(key, next);
            };
            // The argument is ignored in favour of value(), so a click on the box and a tap on the
            // row take the same path. This relies on the box not having changed its own value
            // before it calls.
            box->setOnChanged([flip](bool) { flip(); });
            // The builder paints nothing; the Hoverable is there to make the label as clickable as
            // the box.
            auto* row =
                new Hoverable({.builder = [](QPainter&, Hoverable&, bool, bool) {}, .onTap = flip});
            // The row announces itself as the checkbox and carries the label, since the tap area
            // is the whole row.
            setAccessibleRole(row, QAccessible::CheckBox);
            row->setAccessibleName(label);
            UiFieldLabel::set(row, label);
            Row{padding(2, 5), spacing(10), Align(Qt::AlignVCenter, box),
                Flex(1, summaryText(label,
                                    {.pixelSize = 14, .maxLines = 2, .colour = summaryForeground}))}
                .applyTo(row);
            rows.push_back(row);
            boxes_.append({key, guard});
        }
    }
    return Column(rows).build();
}

// DashboardScreen

DashboardScreen::DashboardScreen(QWidget* parent)
    : QWidget(parent), cascade_(new DashboardCascade(this)) {
    // The StatusView calls the builder with a loaded summary, and again when onPrefs sets its
    // params. Retrying invalidates the provider, so the summary is asked for anew.
    summary_ = new StatusView<Rec>(
        {.builder = [this](const Rec& summary) { return buildContent(summary); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(dashboardSummaryProvider); },
         .emptyTitle = QStringLiteral("Ancora nulla da mostrare qui")});
    summary_->follow(dashboardSummaryProvider);

    // The task setSection returns is dropped here: a QCoro task starts at once and runs on without
    // being awaited, and setSection handles an AppError itself.
    customizer_ = new DashboardSectionCustomizer([this](QString section, bool visible) {
        setSection(section, Json{{"visible", visible}});
    });
    company_ = new VSelect({.onChanged =
                                [this](const QVariant& slug) {
                                    // An empty or null choice names no company, so it must not
                                    // reach switchCompany.
                                    if (slug.toString().isEmpty())
                                        return;
                                    switchCompany(slug.toString());
                                },
                            .placeholder = QStringLiteral("Seleziona azienda"),
                            .height = kCompanySelectHeight});
    company_->setFixedWidth(kCompanySelectWidth);
    // Both actions start hidden and refreshActions shows them: the customizer once preferences are
    // loaded, the company select from two companies up. The explicit hide matters, since children
    // are otherwise shown along with their parent.
    customizer_->hide();
    company_->hide();

    scaffold_ = new ModuleScaffold(
        {.title = QStringLiteral("Dashboard"),
         .description = QStringLiteral("Riepilogo reale dell'azienda attiva: fatturato, "
                                       "preventivi, commesse, salvadanaio tasse e cose da fare."),
         .actions = {customizer_, company_},
         .child = summary_},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

DashboardScreen::~DashboardScreen() = default;

DashboardSectionCustomizer* DashboardScreen::customizer() const {
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also be
    // false while the page as a whole is off screen.
    return customizer_->isHidden() ? nullptr : customizer_;
}

DashboardGrid* DashboardScreen::statGrid() const {
    // This is the grid of the latest build; buildStatGrid makes a new one each time, so it should
    // not be kept across a rebuild.
    return statGrid_;
}

DashboardWidgets* DashboardScreen::widgets() const {
    return widgets_;
}

VSelect* DashboardScreen::companySelect() const {
    return company_->isHidden() ? nullptr : company_;
}

// The subscription waits for the show event because the provider scope is looked up from this
// widget, which may not sit under one yet during construction.
void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    subscribe();
}

void DashboardScreen::subscribe() {
    // Later shows stop here. As prefs_ is assigned last, an active prefs_ means that auth_ has
    // been set up too.
    if (prefs_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // prefs_ stays inactive in this case, so the next show tries again.
    if (!container)
        return;
    auth_ = container->watch(authProvider, [this] { refreshActions(); });
    prefs_ = container->watch(dashboardSectionPrefsProvider, [this] { onPrefs(); });
    // Called once by hand to pick up values that were there before the watch began. It also runs
    // refreshActions, which fills the company select from the auth state.
    onPrefs();
}

// Gives nothing before the subscription, after a failed load and while there is no value yet.
// Callers then show the sections as visible by default and hide the customizer, so a failed load
// does not blank the page.
std::optional<Rec> DashboardScreen::prefs() const {
    if (!prefs_.active())
        return std::nullopt;
    const kit::AsyncValue<Rec> value = prefs_.read();
    if (value.hasError())
        return std::nullopt;
    return value.value();
}

// Runs on a change of the preferences and rebuilds the content if they differ from those it was
// built with.
void DashboardScreen::onPrefs() {
    const std::optional<Rec> next = prefs();
    // This comes before the comparison because the customizer has to follow the loaded state even
    // when the content stays as it is.
    refreshActions();
    // Same means both empty or both holding equal JSON; shownPrefs_ is dereferenced just when both
    // hold a value. Reloading identical preferences thus rebuilds nothing and does not replay the
    // cascade.
    const bool same = next.has_value() == shownPrefs_.has_value() &&
                      (!next || next->json() == shownPrefs_->json());
    if (same)
        return;
    // Must be stored before setParams, since buildContent and buildStatGrid read shownPrefs_ and
    // not the provider.
    shownPrefs_ = next;
    // The sections on show follow the preferences: the content is built again, and shows at
    // once in the page's entrance when it comes while the page enters.
    summary_->setParams(summary_->params());
}

// Brings the two header actions in line with the preferences and the auth state. It can be called
// at any time, and switchCompany uses it to undo a choice that failed.
void DashboardScreen::refreshActions() {
    const std::optional<Rec> loaded = prefs();
    if (loaded)
        customizer_->setPrefs(*loaded);
    customizer_->setVisible(loaded.has_value());

    // Kept in a local because the list of companies and the active one are read from it down to
    // the end of the function.
    const AuthState state = auth_.active() ? auth_.read() : AuthState::loading();
    const std::vector<UserCompany>& companies = state.companies();
    // With one company or none there is nothing to choose between.
    if (companies.size() < 2) {
        company_->hide();
        return;
    }
    QList<VSelectItem> items;
    for (const UserCompany& company : companies) items.append({company.slug, company.name});
    // The items go in before the value, so that the value set below has an entry to match.
    company_->setItems(items);
    const UserCompany* active = state.activeCompany();
    // Setting the value again is also what returns the select to the active company after a failed
    // switch; without an active one it is cleared.
    company_->setValue(active ? QVariant(active->slug) : QVariant());
    company_->show();
}

// Builds the whole page body for one summary, with the visible sections taken from shownPrefs_. It
// runs again for new data or changed preferences and replaces the pointers to the cards of the
// earlier build.
QWidget* DashboardScreen::buildContent(const Rec& summary) {
    // Has to come before the first item() call, since the cards below register for this run of the
    // cascade.
    cascade_->restart();
    const std::optional<Rec> shown = shownPrefs_;
    const bool accountantShown = dashboardSectionVisible(shown, "salvadanaio");
    const bool todoShown = dashboardSectionVisible(shown, "cose_da_fare");
    // The two wide cards take their places in the cascade first; the stat cards follow, as
    // they come in once their grid is laid out.
    accountant_ = accountantShown ? cascade_->item(buildAccountant(summary)) : nullptr;
    todo_ = todoShown ? cascade_->item(buildTodo(summary)) : nullptr;
    QWidget* stats = buildStatGrid(summary);
    // These are made outside the cascade and get their data from the container themselves, not
    // from the summary.
    widgets_ = new DashboardWidgets;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        widgets_->follow(*container);

    // A hidden card leaves a null pointer and empty Nodes for its gaps, so no double space
    // remains. Between the two wide cards the gaps add up to 16 + 24 = 40 pixels; with the
    // accountant hidden, the to-do card sits 24 below the stat cards.
    auto* column = new DashboardContent;
    Column{padding(0, 0, 0, 8),
           stats,
           accountantShown ? Gap(kSectionGap) : Node(),
           accountant_.data(),
           accountantShown ? Gap(16) : Node(),
           todoShown ? Gap(kSectionGap) : Node(),
           todo_.data(),
           Gap(kSectionGap),
           widgets_.data(),
           Spacer()}
        .applyTo(column);
    return pageScroll(scroll_, column);
}

// Hidden sections add no cell, so the remaining cards close up in the order turnover, quotes,
// jobs. With the three of them hidden the grid is built empty.
QWidget* DashboardScreen::buildStatGrid(const Rec& summary) {
    const std::optional<Rec> shown = shownPrefs_;
    QList<QWidget*> cells;
    if (dashboardSectionVisible(shown, "fatturato")) {
        const std::optional<Rec> turnover = summary.o("fatturato");
        // Without a turnover record the title still needs a year, and the current one is used.
        const qint64 year = turnover ? turnover->i("anno") : QDate::currentDate().year();
        // Kept optional so that a missing projection differs from one of zero: 0.0 is written as
        // an amount after "proiezione annua", while a missing one reads "non disponibile al
        // momento".
        const std::optional<double> projection =
            turnover ? turnover->dblN("proiezioneAnnua") : std::nullopt;
        // The year select is built just when there is a turnover; otherwise the card shows the
        // dash and offers no year to change.
        cells << cascade_->item(new DashboardStatCard(
            {.icon = kTurnoverIcon,
             .title = QStringLiteral("Fatturato ") + QString::number(year),
             .value = turnover ? eur(turnover->dbl("totale")) : kDash,
             .subtitle = projection ? QStringLiteral("proiezione annua ") + eur(*projection)
                                    : QStringLiteral("non disponibile al momento"),
             .yearSelect = turnover ? buildYearSelect(year) : nullptr}));
    }
    if (dashboardSectionVisible(shown, "preventivi")) {
        const std::optional<Rec> quotes = summary.o("preventivi");
        cells << cascade_->item(new DashboardStatCard(
            {.icon = kQuotesIcon,
             .title = QStringLiteral("Preventivi"),
             .value = number(quotes, "count"),
             .subtitle = number(quotes, "bozza") + QStringLiteral(" in bozza")}));
    }
    if (dashboardSectionVisible(shown, "commesse")) {
        const std::optional<Rec> jobs = summary.o("commesse");
        // The large number and the subtitle are separate counts: "count" gives the value and
        // "aperte" the phrase below it, such as "3 attive".
        cells << cascade_->item(
            new DashboardStatCard({.icon = kJobsIcon,
                                   .title = QStringLiteral("Commesse"),
                                   .value = number(jobs, "count"),
                                   .subtitle = counted(jobs, "aperte", QStringLiteral("%1 attiva"),
                                                       QStringLiteral("%1 attive"))}));
    }
    statGrid_ = new DashboardGrid(cells, kStatThreeFrom, kStatTwoFrom);
    statGrid_->setObjectName(QStringLiteral("dashboard-stats"));
    return statGrid_;
}

// Offers four years around the current one, whatever year is shown: in 2025 these are 2023, 2024,
// 2025 and 2026.
QWidget* DashboardScreen::buildYearSelect(qint64 year) {
    const int current = QDate::currentDate().year();
    QList<VSelectItem> items;
    // The upper bound is included, which adds next year. The values are qint64 like the year
    // passed in, so the current value and the items have one type.
    for (int offset = -2; offset <= 1; ++offset)
        items.append({qint64(current + offset), QString::number(current + offset)});
    auto* select =
        new VSelect({.value = year,
                     .items = items,
                     .onChanged =
                         [this](const QVariant& chosen) {
                             // The year is saved as a parameter of the section's preferences, for
                             // example {"params": {"anno": 2024}}. The card changes when
                             // setSection invalidates the summary and the content is built from
                             // the new one.
                             setSection(QStringLiteral("fatturato"),
                                        Json{{"params", {{"anno", chosen.toLongLong()}}}});
                         },
                     .height = kYearSelectHeight,
                     .menuWidth = kYearMenuWidth});
    select->setFixedWidth(kYearSelectWidth);
    // The select has no caption on screen; screen readers and the assistant still need one.
    UiFieldLabel::set(select, QStringLiteral("Anno del fatturato"));
    return select;
}

// Chooses two lines of text from two records, each line on its own terms. An accountant record
// without a deadline, for instance, gives the savings total above the number of recent
// communications.
QWidget* DashboardScreen::buildAccountant(const Rec& summary) {
    const std::optional<Rec> accountant = summary.o("commercialista");
    const std::optional<Rec> savings = summary.o("salvadanaio");
    const std::optional<QString> next =
        accountant ? accountant->n("prossimaScadenza") : std::nullopt;
    // An empty deadline counts as a missing one, so the line falls back to the savings, with 0.0
    // when that record is missing too.
    const QString main = next && !next->isEmpty()
                             ? *next
                             : QStringLiteral("Salvadanaio tasse: ") +
                                   eur(savings ? savings->dbl("totaleAccantonato") : 0.0);
    // Here the presence of the accountant record decides, not the deadline, so 0 communications
    // are still reported as such instead of switching to the savings movements.
    const QString second =
        accountant ? counted(accountant, "comunicazioniRecenti",
                             QStringLiteral("%1 comunicazione recente"),
                             QStringLiteral("%1 comunicazioni recenti"))
                   : counted(savings, "movimenti", QStringLiteral("%1 movimento nel salvadanaio"),
                             QStringLiteral("%1 movimenti nel salvadanaio"));
    QWidget* body =
        Column{spacing(6),
               Row{spacing(8), Align(Qt::AlignVCenter, icon(kAccountantIcon, 16, true)),
                   Flex(1, summaryText(QStringLiteral("Commercialista"),
                                       {.pixelSize = 16,
                                        .weight = QFont::DemiBold,
                                        .maxLines = 1,
                                        .colour = summaryForeground}))},
               Gap(2),
               summaryText(main, {.pixelSize = 14,
                                  .weight = QFont::Medium,
                                  .maxLines = 2,
                                  .colour = summaryForeground}),
               summaryText(second, {.pixelSize = 12, .maxLines = 2, .colour = summaryMuted})}
            .build();
    // The router is looked up at the tap and from the screen, since the card has no place in the
    // widget tree while it is being built. Without a router the tap does nothing.
    auto* tap = new Hoverable({.builder = [](QPainter&, Hoverable&, bool, bool) {},
                               .onTap =
                                   [this] {
                                       if (kit::Router* router = kit::Router::of(this))
                                           router->go(QStringLiteral("/commercialista"));
                                   }});
    Column{Flex(1, card(body))}.applyTo(tap);
    tap->setObjectName(QStringLiteral("dashboard-commercialista"));
    tap->setAccessibleName(QStringLiteral("Commercialista"));
    // The name stays fixed, so the two changing lines are given as the description, one below the
    // other.
    tap->setAccessibleDescription(main + QLatin1Char('\n') + second);
    setAccessibleRole(tap, QAccessible::Button);
    return tap;
}

// The three counters are always present: a missing record or a count of 0 still shows its label,
// with the lighter badge that DashboardPending uses below 1.
QWidget* DashboardScreen::buildTodo(const Rec& summary) {
    const std::optional<Rec> pending = summary.o("pendingForMe");
    const auto count = [&](const char* key) {
        return pending ? pending->i(key) : 0;
    };
    auto* counters = new QWidget;
    // Counters that do not fit side by side move to a further line, 40 pixels apart along a line
    // and 12 between lines.
    auto* wrap = new WrapLayout(counters, kPendingGap, kPendingLineGap);
    wrap->addWidget(
        new DashboardPending(count("notificationsUnread"), QStringLiteral("notifiche non lette")));
    wrap->addWidget(new DashboardPending(count("drafts"), QStringLiteral("bozze recuperabili")));
    wrap->addWidget(new DashboardPending(
        count("activeLocks"), QStringLiteral("risorse che ho in lavorazione"), lucide::kLock));
    QWidget* body = Column{spacing(14),
                           Row{spacing(8), Align(Qt::AlignVCenter, icon(kTodoIcon, 16, true)),
                               Flex(1, summaryText(QStringLiteral("Cose da fare"),
                                                   {.pixelSize = 16,
                                                    .weight = QFont::DemiBold,
                                                    .maxLines = 1,
                                                    .colour = summaryForeground}))},
                           counters}
                        .build();
    QWidget* todo = Named(QStringLiteral("dashboard-cose-da-fare"), card(body)).build();
    todo->setAccessibleName(QStringLiteral("Cose da fare"));
    return todo;
}

// Saves one section's preference and then has the preferences and the summary loaded again. The
// arguments are taken by value because the coroutine goes on after its caller has returned, when
// references could dangle.
QCoro::Task<> DashboardScreen::setSection(QString section, Json extra) {
    // The screen can be destroyed during the request, so after the co_await it is reached through
    // this pointer and not through this.
    const QPointer<DashboardScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(dashboardApiProvider);
    try {
        QCoro::Task<> request = api->salvaSezione(section, std::move(extra));
        co_await std::move(request);
    } catch (const AppError& error) {
        // The box keeps the value the user gave it; the message says it was not kept.
        if (self)
            toast(self,
                  QStringLiteral("Preferenza della dashboard non salvata: ") + apiMessage(error),
                  {.error = true});
        // Nothing is invalidated after a failure, so no reload puts the old preference back over
        // the user's choice.
        co_return;
    }
    if (!self)
        co_return;
    // Looked up again from the live screen instead of keeping a reference to the container across
    // the wait.
    kit::ProviderContainer& container = kit::ProviderScope::of(self);
    container.invalidate(dashboardSectionPrefsProvider);
    // The summary is reloaded as well because a preference can change its figures, as the turnover
    // year does, and not just which cards are shown.
    container.invalidate(dashboardSummaryProvider);
}

// Asks the auth controller for the change and reloads the summary once it has succeeded. The
// select is not touched on success: the watch on authProvider calls refreshActions when the auth
// state changes.
QCoro::Task<> DashboardScreen::switchCompany(QString slug) {
    const QPointer<DashboardScreen> self(this);
    AuthController& auth = kit::ProviderScope::of(this).notifier(authProvider);
    try {
        QCoro::Task<> request = auth.setActiveCompany(slug);
        co_await std::move(request);
    } catch (const AppError&) {
        // The select goes back to the company still active.
        if (self)
            self->refreshActions();
        // Leaves before the invalidation below, as the summary on show still belongs to the active
        // company.
        co_return;
    }
    if (self)
        kit::ProviderScope::of(self).invalidate(dashboardSummaryProvider);
}

}  // namespace vellutara
