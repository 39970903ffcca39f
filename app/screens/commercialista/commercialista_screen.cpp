/*
 * Draws the accountant's page from one service record. The screen's StatusView follows
 * commercialistaProvider and passes the record to buildContent, which stacks the stat cards, the
 * regime section when it applies, the deadlines, the checklist and the communications. A press in
 * the checklist goes to toggle, which posts the new state and then invalidates the provider, so
 * the tick comes back with a fresh record instead of being edited here. Body holds that overview
 * and the assistant column and divides its width between them on each resize.
 */
#include "screens/commercialista/commercialista_screen.h"

#include "controls/accessible_role.h"
#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_checkbox.h"
#include "controls/v_compat.h"
#include "controls/v_stat_card.h"
#include "core/commercialista_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/commercialista/commercialista_colours.h"
#include "screens/commercialista/commercialista_provider.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr char32_t kFatturatoIcon = lucide::kTrendingUp;
constexpr char32_t kSalvadanaioIcon = lucide::kLandmark;
constexpr char32_t kSemaforoIcon = lucide::kCircle;
constexpr char32_t kAssistantIcon = lucide::kCalculator;

// Stands in for an amount whose record is absent, so that missing data is not mistaken for zero
// euros.
const QString kDash = QStringLiteral("—");

QColor pageMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor pageForeground(const VTokens& tokens) {
    return tokens.foreground;
}

// The colour goes in as a function of the tokens, not as a fixed QColor, so it can be resolved
// against the theme in use.
ToneText* mutedText(const QString& text, double pixelSize = 14, int maxLines = 0) {
    return new ToneText(text, {.pixelSize = pixelSize, .maxLines = maxLines, .colour = pageMuted});
}

// The 32-px round badge of the assistant column, tinted with the primary colour.
class AssistantMark : public QWidget {
public:
    AssistantMark() { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tokens are looked up on each paint, so a repaint after a change of theme picks up
        // the new primary colour.
        const VTokens& tokens = VThemeX::v(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tokens.primary;
        // Only this copy is made translucent; the icon below is painted with the untouched primary
        // colour and stands out on its own tint.
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        paintLucide(painter, rect(), kAssistantIcon, 16, tokens.primary);
    }
};

// The text of a checklist item: struck through and muted once done.
QLabel* checklistText(const QString& text, bool done) {
    auto* label = new QLabel(text);
    // The text comes from the service: as plain text, something like "<b>" is shown literally
    // instead of being detected as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = interFont(text_size::kBody);
    font.setStrikeOut(done);
    label->setFont(font);
    // The lambda keeps the done state the label was built with. It starts from the label's current
    // palette and changes one role, so the other roles stay as they were.
    followTokens(label, [label, done](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, done ? tokens.mutedForeground : tokens.foreground);
        label->setPalette(palette);
    });
    return label;
}

// The column holds no data and needs no rebuild when the record changes. Flex gives the note's
// card the height left under the header. The result has no parent yet; Body adopts it.
QWidget* buildAssistantColumn() {
    QWidget* header = Row{spacing(10), new AssistantMark,
                          Flex(1, new ToneText(QStringLiteral("Assistente commercialista"),
                                               {.pixelSize = 14,
                                                .weight = QFont::DemiBold,
                                                .maxLines = 1,
                                                .colour = pageForeground}))}
                          .build();
    auto* note = new QLabel(QStringLiteral(
        "La chat dell'assistente arriva con il modulo Chat nativo: userà gli stessi dati "
        "reali di questa pagina."));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setFont(interFont(text_size::kBody));
    followTokens(note, [note](const VTokens& tokens) {
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, tokens.mutedForeground);
        note->setPalette(palette);
    });
    return Named(
               QStringLiteral("commercialista-assistant"),
               Column{spacing(8), header, Flex(1, new ContentCard(note, QMargins(20, 20, 20, 20)))})
        .build();
}

// The two records are optional independently: without one, its card shows the dash while the other
// keeps its amount. A turnover record without "anno" still shows its total and only the label goes
// without a year; with 2025 it reads "Fatturato incassato 2025".
QWidget* statCards(const Rec& data) {
    const std::optional<Rec> fatturato = data.o("fatturato");
    const std::optional<Rec> salvadanaio = data.o("salvadanaio");
    auto* turnover = new VStatCard(
        {.label = QStringLiteral("Fatturato incassato ") +
                  (fatturato && fatturato->iN("anno") ? QString::number(*fatturato->iN("anno"))
                                                      : QString()),
         .value = fatturato ? eur(fatturato->dbl("totale")) : kDash,
         .icon = kFatturatoIcon});
    auto* savings =
        new VStatCard({.label = QStringLiteral("Salvadanaio tasse"),
                       .value = salvadanaio ? eur(salvadanaio->dbl("totaleAccantonato")) : kDash,
                       .icon = kSalvadanaioIcon});
    return new StatRow({turnover, savings}, 2);
}

// Expects a record the caller has already found applicable. The colour word is both printed and
// mapped, so an unknown word appears as it came on a green badge. The Spacer takes the rest of the
// row and keeps the badge from stretching.
QWidget* regimeSection(const Rec& semaforo) {
    const QString colore = semaforo.s("colore");
    QWidget* badge =
        Row{new VBadge({.label = QStringLiteral("Regime forfettario — semaforo ") + colore,
                        .color = regimeLightColour(colore),
                        .icon = kSemaforoIcon}),
            Spacer()}
            .build();
    return new VSection(
        {.child = Column{badge, Gap(8), mutedText(semaforo.s("messaggio"), 14, 3)}.build(),
         .padding = QMargins(16, 16, 16, 16)});
}

QMargins sectionPadding() {
    return kSectionPadding;
}

// Deadlines appear in the order of the record, neither sorted nor cut short here.
QWidget* deadlinesSection(const Rec& data) {
    const std::vector<Rec> scadenze = data.l("scadenze");
    std::vector<Node> rows{spacing(8)};
    for (const Rec& scadenza : scadenze) {
        rows.push_back(new ToneText(scadenza.s("sintesi"),
                                    {.pixelSize = 14, .maxLines = 2, .colour = pageForeground}));
    }
    // Without this row an empty list would leave a bare title, which could pass for content that
    // failed to load.
    if (scadenze.empty())
        rows.push_back(mutedText(QStringLiteral("Nessuna scadenza imminente rilevata.")));
    return new VSection({.title = QStringLiteral("Prossime scadenze"),
                         .child = Column(rows).build(),
                         .padding = sectionPadding()});
}

QWidget* communicationsSection(const Rec& data) {
    const std::vector<Rec> comunicazioni = data.l("comunicazioni");
    std::vector<Node> rows;
    for (const Rec& comunicazione : comunicazioni) {
        // A divider goes in front of each item except the first, so none trails at the end: three
        // communications give five rows, two of them dividers.
        if (!rows.empty())
            rows.push_back(new VDivider);
        const QString riepilogo = comunicazione.s("riepilogo");
        // The gap and the summary line depend on the same flag, so an item without a summary does
        // not keep a stray 2 px under its subject.
        const bool summed = !riepilogo.isEmpty();
        rows.push_back(Column{
            padding(0, 8),
            new ToneText(comunicazione.s("oggetto"),
                         {.pixelSize = 14, .weight = QFont::Medium, .colour = pageForeground}),
            summed ? Gap(2) : Node(), summed ? mutedText(riepilogo, 12, 1) : nullptr}
                           .build());
    }
    if (comunicazioni.empty()) {
        rows.push_back(mutedText(QStringLiteral(
            "Nessuna comunicazione ancora analizzata — attiva l'automazione \"Analisi "
            "AI mail commercialista\" da Automazioni per iniziare a popolare questa "
            "sezione.")));
    }
    return new VSection({.title = QStringLiteral("Comunicazioni recenti col commercialista"),
                         .child = Column(rows).build(),
                         .padding = sectionPadding()});
}

// Lays the overview and, from kWideFrom on, the assistant column side by side in 3 : 2.
class Body : public QWidget {
public:
    // Reparenting hands both widgets to Qt's ownership; the raw members are for placing them and
    // delete nothing.
    Body(QWidget* overview, QWidget* assistant) : overview_(overview), assistant_(assistant) {
        overview_->setParent(this);
        assistant_->setParent(this);
    }

protected:
    // Places the children by hand, since Body has no layout. At a width of 860 the room is 844,
    // the overview takes 844 * 3 / 5 = 506 and the assistant starts at 522 with the other 338. At
    // 859 the overview fills everything.
    void resizeEvent(QResizeEvent*) override {
        const bool wide = width() >= CommercialistaScreen::kWideFrom;
        if (!wide) {
            assistant_->hide();
            overview_->setGeometry(rect());
            return;
        }
        const int room = width() - CommercialistaScreen::kColumnGap;
        const int left = room * 3 / 5;
        overview_->setGeometry(0, 0, left, height());
        // The assistant gets room - left rather than its own 2/5, so what the integer division
        // drops is not lost and both parts plus the gap add up to the full width.
        assistant_->setGeometry(left + CommercialistaScreen::kColumnGap, 0, room - left, height());
        assistant_->show();
    }

private:
    QWidget* overview_;
    QWidget* assistant_;
};

}  // namespace

CommercialistaScreen::CommercialistaScreen(QWidget* parent) : QWidget(parent) {
    overview_ = new StatusView<Rec>(
        {.builder = [this](const Rec& data) { return buildContent(data); },
         .onRetry =
             [this] {
                 // Retry takes the same path as a finished tick: the provider is invalidated, and
                 // the view that follows it receives the outcome.
                 kit::ProviderScope::of(this).invalidate(commercialistaProvider);
             }});
    overview_->follow(commercialistaProvider);
    assistant_ = buildAssistantColumn();
    // Hidden explicitly, because a child that was never hidden would appear together with the
    // page. Body's resizeEvent shows it once there is width for it.
    assistant_->hide();
    auto* body = new Body(overview_, assistant_);
    scaffold_ = new ModuleScaffold(
        {.title = QStringLiteral("Commercialista Previsionale"),
         .description = QStringLiteral("Scadenze, adempimenti e comunicazioni col commercialista "
                                       "— sempre come previsionale, mai un dato inventato."),
         .child = body},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

CommercialistaScreen::~CommercialistaScreen() = default;

// Runs for each record the StatusView hands over and builds all sections anew, so no widget made
// here may be kept between calls. What survives is scroll_, a member that pageScroll receives with
// the new column; as a QPointer it turns null if the scroll area is destroyed.
QWidget* CommercialistaScreen::buildContent(const Rec& data) {
    const std::optional<Rec> semaforo = data.o("semaforo");
    QWidget* parts =
        Column{spacing(kPartGap),
               statCards(data),
               semaforo && semaforo->b("applicabile") ? regimeSection(*semaforo) : nullptr,
               deadlinesSection(data),
               buildChecklist(data),
               communicationsSection(data),
               Spacer()}
            .build();

    // A new overview (after a tick) replaces the column in place, so the page keeps its place.
    return pageScroll(scroll_, parts);
}

// Each item can be pressed on its whole row or on its checkbox, and both lead to the same send.
// The lambdas capture the id and state by value because the records are gone by the time of a
// press.
QWidget* CommercialistaScreen::buildChecklist(const Rec& data) {
    const std::vector<Rec> checklist = data.l("checklist");
    std::vector<Node> rows{spacing(10)};
    for (const Rec& item : checklist) {
        const qint64 id = item.id();
        const bool done = item.b("done");
        const QString text = item.s("adempimento");
        // The value posted is the negation of the record as drawn, whatever was pressed since.
        const auto send = [this, id, done] {
            toggle(id, !done);
        };
        // The builder paints nothing: the Hoverable serves as the pressable surface, and the row
        // laid into it below provides what is seen.
        auto* row =
            new Hoverable({.builder = [](QPainter&, Hoverable&, bool, bool) {}, .onTap = send});
        setAccessibleRole(row, QAccessible::ListItem);
        row->setAccessibleName(text);
        UiFieldLabel::set(row, text);
        // The checkbox's own new value is ignored in favour of the drawn state. For an undone
        // item, two quick presses before the new overview both post true, not true and then false.
        auto* box = new VCheckbox({.value = done, .onChanged = [send](bool) {
                                       send();
                                   }});
        // Top alignment keeps the box beside the first line when a long text wraps.
        Row{spacing(10), Align(Qt::AlignTop, box), Flex(1, checklistText(text, done))}.applyTo(row);
        rows.push_back(row);
    }
    if (checklist.empty())
        rows.push_back(mutedText(QStringLiteral("Nessun adempimento in checklist.")));
    return new VSection({.title = QStringLiteral("Checklist adempimenti"),
                         .child = Column(rows).build(),
                         .padding = sectionPadding()});
}

// Posts one tick and asks for a new overview if it succeeds. It is a coroutine that outlives the
// press, and the page may be closed while the request is under way, so the screen is watched
// through a QPointer.
QCoro::Task<> CommercialistaScreen::toggle(qint64 id, bool done) {
    const QPointer<CommercialistaScreen> self(this);
    // Taken before the first suspension, while the screen certainly exists; the local then stays
    // in the coroutine frame until the request ends.
    const auto api = kit::ProviderScope::of(this).read(commercialistaApiProvider);
    try {
        QCoro::Task<> request = api->spunta(id, done);
        co_await std::move(request);
    } catch (const AppError&) {
        // A failed tick is not reported: the checklist stays as drawn.
        co_return;
    }
    // After the co_await, this may dangle. The guard must come before any use of the screen, and
    // the code below goes through self.
    if (!self)
        co_return;
    // Reached only after a successful post, so the refreshed record is requested once the service
    // has accepted the change.
    kit::ProviderScope::of(self).invalidate(commercialistaProvider);
}

}  // namespace vellutara
