/*
 * Shows one custom module by following two loads: the list of instances, in which the module is
 * looked up by id, and then that module's rows. instancesChanged turns the first into one of four
 * bodies, and showRows hands the second to a StatusView, which calls buildRows to fill the table.
 * Adding, changing and deleting rows do not edit the table directly: the service is called, the
 * provider is invalidated and the fresh answer redraws the page. Those calls can outlast the page,
 * so code after a wait goes through a QPointer.
 */
#include "screens/moduli/modulo_screen.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_table.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/moduli_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/moduli/moduli_providers.h"
#include "screens/moduli/riga_form.h"
#include "screens/registro_lavori/registro_format.h"
#include "state/shared_state.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <memory>

namespace vellutara {

namespace {

constexpr char32_t kNewRowIcon = lucide::kPlus;
constexpr char32_t kRemoveIcon = lucide::kTrash2;
constexpr char32_t kEditIcon = lucide::kPencil;
constexpr char32_t kDeleteIcon = lucide::kTrash2;

const QString kDash = QStringLiteral("—");

// A plain-text label in the muted colour, following the theme.
QLabel* mutedLabel(const QString& text, double pixelSize) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(interFont(pixelSize));
    followTokens(label, [label](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.mutedForeground);
        label->setPalette(palette);
    });
    return label;
}

// A whole number from the service, 0 when it is none.
qint64 wholeNumber(const Json& value) {
    return jsonWhole(value).value_or(0);
}

// 1 and 1.0 count, 2 and the text "1" do not. The kind is checked first because get<double> throws
// on a value that is no number.
bool isOne(const Json& value) {
    return value.is_number() && value.get<double>() == 1.0;
}

// One line of a cell in the foreground colour, cut with "…". Its weight follows the font it
// inherits, so the table's phone card can set its first cell in bold.
class CellText : public QWidget {
public:
    static constexpr int kTextSize = 14;

    explicit CellText(QString text) : text_(std::move(text)) {
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(drawnFont(), this);
        // A pixel to spare: the elision measures with rounded advances.
        return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1,
                int(std::ceil(metrics.height()))};
    }
    // With no minimum width a narrow column can squeeze the cell below its text, which paintEvent
    // then cuts.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = drawnFont();
        painter.setFont(font);
        painter.setPen(VThemeX::v(this).foreground);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         kit::elidedLine(QFontMetrics(font, this), text_, Qt::ElideRight, width()));
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The size hint is measured in the inherited weight, so a change to bold needs a new
        // measure or the wider text would be cut.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }

private:
    QFont drawnFont() const { return interFont(kTextSize, QFont::Weight(font().weight())); }

    QString text_;
};

// The value under `key`, or null when the key is missing. The reference points into `data` or to a
// static null, so `data` has to live as long as the result is used.
const Json& dataValue(const Json& data, const QString& key) {
    static const Json none;
    const auto found = data.find(key.toStdString());
    return found == data.end() ? none : *found;
}

}  // namespace

QString _cell(const Rec& field, const Json& value) {
    // Comes before the types, so a boolean field without a value shows "—" and not "No".
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return kDash;
    const QString type = field.s("type");
    if (type == u"boolean")
        return (value.is_boolean() && value.get<bool>()) || isOne(value) ? QStringLiteral("Sì")
                                                                         : QStringLiteral("No");
    // The value's kind is checked along with the field's type: a number field that holds the text
    // "12" falls through to the last line and is shown as it is, where get<double> would throw.
    if (type == u"number" && value.is_number())
        return itNum(value.get<double>());
    if (type == u"date" && value.is_string())
        return dataIt(jsonText(value));
    return jsonText(value);
}

ModuloScreen::ModuloScreen(qint64 moduleId, QWidget* parent)
    : QWidget(parent), moduleId_(moduleId) {
    // One body at a time, swapped as the module's list answers.
    kit::Keep(bodyHost_, kit::Column{}).applyTo(this);
    // Needs bodyHost_, which the line above fills in. The providers are left to showEvent, which
    // looks up the scope.
    showWaiting();
}

ModuloScreen::~ModuloScreen() = default;

void ModuloScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time the page is hidden and shown, and the watch is to be opened
    // once. If no scope is found it stays inactive, and the next show tries again.
    if (istanze_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        istanze_ = container->watch(_istanzeProvider, [this] { instancesChanged(); });
        instancesChanged();
    }
}

void ModuloScreen::instancesChanged() {
    const kit::AsyncValue<std::vector<Rec>> istanze = istanze_.read();
    if (!istanze.hasValue() && !istanze.hasError()) {
        showWaiting();
        return;
    }
    // The value is looked at before the error: a state that holds both still follows its list.
    if (istanze.hasValue()) {
        for (const Rec& instance : *istanze.value()) {
            if (instance.id() == moduleId_) {
                showModule(instance);
                return;
            }
        }
        showNotFound();
        return;
    }
    // A list that could not be read says nothing of the module: saying it is gone would send
    // the user looking for a module that is there.
    showFailed(StatusError(istanze.error()));
}

void ModuloScreen::setBody(QWidget* body) {
    // deleteLater and not delete, because the swap may start from a widget inside the old body,
    // such as a retry button whose handler is still running.
    if (body_)
        body_->deleteLater();
    body_ = body;
    bodyHost_->addWidget(body);
}

void ModuloScreen::showWaiting() {
    // shown_ starts out as waiting, so body_ is checked too: on the constructor's call there is no
    // body yet and the blank one must still be made.
    if (shown_ == Shown::waiting && body_)
        return;
    shown_ = Shown::waiting;
    forgetModule();
    scaffold_ = nullptr;
    setBody(new QWidget);
}

// The page without a module: none of its controls or rows stay reachable.
void ModuloScreen::forgetModule() {
    instance_.reset();
    rows_ = nullptr;
    card_ = nullptr;
    table_ = nullptr;
    newRow_ = remove_ = nullptr;
    // The watch on the rows ends here as well, since its callback runs showRows, which uses rows_
    // without a check.
    righe_ = {};
}

void ModuloScreen::showNotFound() {
    if (shown_ == Shown::notFound)
        return;
    shown_ = Shown::notFound;
    forgetModule();

    // Not aligned in its cell: an aligned label is given the height of its one-line width,
    // and once wrapped it would be cut to half its lines.
    QWidget* hint =
        kit::Column{mutedLabel(QStringLiteral("Torna alla sidebar e riprova, o chiedi alla chat "
                                              "AI di ricontrollare i moduli attivi."),
                               14),
                    kit::Spacer()}
            .build();
    scaffold_ = new ModuleScaffold(
        {.title = QStringLiteral("Modulo non trovato"),
         .description = QStringLiteral("Potrebbe essere stato disattivato o l'azienda attiva è "
                                       "cambiata."),
         .child = hint});
    setBody(scaffold_);
}

void ModuloScreen::showFailed(const StatusError& error) {
    if (shown_ == Shown::failed)
        return;
    shown_ = Shown::failed;
    forgetModule();

    // Used for its error display and retry alone: it is given an error and no data, so the builder
    // is there just to complete the options.
    auto* status =
        new StatusView<bool>({.builder = [](bool) { return new QWidget; },
                              .onRetry =
                                  [this] {
                                      kit::ProviderScope::of(this).invalidate(_istanzeProvider);
                                  }});
    status->setLoadState(false, error, std::nullopt);
    scaffold_ =
        new ModuleScaffold({.title = QStringLiteral("Modulo personalizzato"), .child = status});
    setBody(scaffold_);
}

void ModuloScreen::showModule(const Rec& instance) {
    const bool same = shown_ == Shown::module;
    // instance_ holds a value whenever a module is on show, and the test of `same` keeps it from
    // being read otherwise. An equal instance in a refreshed list leaves the page alone.
    const bool changed = !same || instance_->json() != instance.json();
    // Set after the comparison, which needs the old one, and before showRows, whose buildRows
    // takes the columns from it.
    instance_ = instance;
    if (same) {
        if (changed) {
            scaffold_->setTitle(moduleDisplayName(instance));
            // New fields give new columns.
            showRows();
        }
        return;
    }
    shown_ = Shown::module;
    card_ = nullptr;
    table_ = nullptr;

    newRow_ = new VButton({.onPressed = [this] { openForm(std::nullopt); },
                           .label = QStringLiteral("Nuova riga"),
                           .icon = kNewRowIcon,
                           .variant = VVariant::primary,
                           .size = VSize::sm});
    remove_ = new VButton({.onPressed = [this] { removeModule(); },
                           .label = QStringLiteral("Rimuovi modulo"),
                           .icon = kRemoveIcon,
                           .variant = VVariant::ghost,
                           .size = VSize::sm,
                           .contentColor = tone::destructive});
    rows_ = new StatusView<Righe>(
        {.builder = [this](const Righe& righe) { return buildRows(righe.records); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(_righeProvider(moduleId_)); },
         .isEmpty = [](const Righe& righe) { return righe.records.empty(); },
         .emptyTitle = QStringLiteral("Nessuna riga ancora"),
         .emptySubtitle = QStringLiteral("Aggiungine una col pulsante qui sopra, o chiedi alla "
                                         "chat AI di popolare questo modulo.")});
    scaffold_ = new ModuleScaffold(
        {.title = moduleDisplayName(instance),
         .description = QStringLiteral("Modulo personalizzato creato dalla chat AI per la tua "
                                       "azienda."),
         .actions = {newRow_, remove_},
         .child = rows_});
    setBody(scaffold_);

    // rows_ has to exist before this watch, as showRows is its callback. The call below covers
    // rows that are already loaded.
    righe_ = kit::ProviderScope::of(this).watch(_righeProvider(moduleId_), [this] { showRows(); });
    showRows();
}

void ModuloScreen::showRows() {
    const kit::AsyncValue<std::vector<RigaModulo>> righe = righe_.read();
    std::optional<StatusError> error;
    if (righe.hasError())
        error.emplace(righe.error());
    std::optional<Righe> data;
    if (righe.hasValue())
        data = Righe{*righe.value()};
    rows_->setLoadState(righe.isLoading(), std::move(error), std::move(data));
}

VTable* ModuloScreen::table() const {
    return table_;
}

QWidget* ModuloScreen::buildRows(const std::vector<RigaModulo>& records) {
    const std::vector<Rec> fields = instance_ ? instance_->l("fields") : std::vector<Rec>();
    // The table asks for cells and actions row by row and may do so after this method has
    // returned, so its callbacks share copies of the lists rather than refer to the arguments.
    auto shared = std::make_shared<const std::vector<RigaModulo>>(records);
    auto sharedFields = std::make_shared<const std::vector<Rec>>(fields);

    QList<VColumn> columns;
    for (const Rec& field : fields) columns.append({field.s("label"), 1});

    QWidget* footer =
        kit::Column{kit::padding(0, 12),
                    kit::Flex(1, mutedLabel(countPhrase(qint64(records.size()),
                                                        QStringLiteral("%1 riga totale."),
                                                        QStringLiteral("%1 righe totali.")),
                                            12))}
            .build();

    const QPointer<ModuloScreen> self(this);
    VTable::Config config{
        .columns = columns,
        .rowCount = int(records.size()),
        .cells = [shared, sharedFields](int row) -> QList<QWidget*> {
            QList<QWidget*> cells;
            // Read once for the row's cells.
            const Json data = (*shared)[size_t(row)].data();
            // Same order as the columns, one cell per field. A key the row lacks gives null and so
            // "—"; data under a key of no field is not shown.
            for (const Rec& field : *sharedFields) {
                cells.append(new CellText(_cell(field, dataValue(data, field.s("key")))));
            }
            return cells;
        },
        .actions = [self, shared](int row) -> QWidget* {
            // Copied into the button, so a press opens the record the row was built from, whatever
            // list the page holds by then.
            const Rec record = (*shared)[size_t(row)].rec();
            auto* edit = new VIconButton({.icon = kEditIcon,
                                          .onPressed =
                                              [self, record] {
                                                  if (self)
                                                      self->openForm(record);
                                              },
                                          .tooltip = QStringLiteral("Modifica"),
                                          .size = kRowButtonSize,
                                          .iconSize = kRowIconSize});
            const qint64 id = record.id();
            auto* remove = new VIconButton({.icon = kDeleteIcon,
                                            .onPressed =
                                                [self, id] {
                                                    if (self)
                                                        self->deleteRow(id);
                                                },
                                            .tooltip = QStringLiteral("Elimina"),
                                            .size = kRowButtonSize,
                                            .iconSize = kRowIconSize});
            // Two buttons of 30 and the gap of 4 take 64 of the 80 in kActionsWidth; a third
            // button would not fit.
            return kit::Row{kit::spacing(4), kit::Spacer(), edit, remove}.build();
        },
        .actionsWidth = kActionsWidth,
        .footer = footer};

    // New rows keep the card and the table, so the list keeps its place.
    if (card_ && table_) {
        table_->setConfig(std::move(config));
        return card_;
    }
    // Reached for the first rows, and again if the old card or table has been deleted, since a
    // QPointer then reads as null.
    table_ = new VTable(std::move(config));
    card_ = new ContentCard(table_, QMargins(16, 14, 16, 8));
    return card_;
}

void ModuloScreen::openForm(std::optional<Rec> record) {
    if (!instance_)
        return;
    const QPointer<ModuloScreen> self(this);
    const qint64 id = moduleId_;
    // The callback runs after the save, when the page may be gone. Invalidating reaches the table
    // through the watch on the rows, so a new or changed row needs no other handling.
    showRigaForm(this, *instance_, std::move(record), [self, id] {
        if (self)
            kit::ProviderScope::of(self).invalidate(_righeProvider(id));
    });
}

QCoro::Task<> ModuloScreen::deleteRow(qint64 recordId) {
    const QPointer<ModuloScreen> self(this);
    const qint64 module = moduleId_;
    const auto api = kit::ProviderScope::of(this).read(moduliApiProvider);
    try {
        QCoro::Task<> request = api->eliminaRiga(recordId);
        co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare la riga."), {.error = true});
        co_return;
    }
    // Without the page there is no table to refresh: the rows are released when unwatched, and the
    // next visit reads them again.
    if (!self)
        co_return;
    toast(self, QStringLiteral("Riga eliminata."));
    kit::ProviderScope::of(self).invalidate(_righeProvider(module));
}

QCoro::Task<> ModuloScreen::removeModule() {
    if (!instance_)
        co_return;
    const QPointer<ModuloScreen> self(this);
    // The window's scope outlives the page; it is found again after each wait.
    const QPointer<QWidget> top(window());
    const QString name = moduleDisplayName(*instance_);
    const qint64 module = moduleId_;

    QCoro::Task<bool> asked = showVConfirm(
        this, QStringLiteral("Rimuovi"),
        QStringLiteral("Il modulo sparisce dalla barra laterale e tutte le sue righe dati vengono "
                       "cancellate. Operazione irreversibile — resta possibile "
                       "ricrearlo/riattivarlo vuoto in seguito."),
        QStringLiteral("Rimuovere \"") + name + QStringLiteral("\"?"), {.destructive = true});
    const bool confirmed = co_await std::move(asked);
    // The page can be closed while the question is open, so a yes alone is not enough to go on.
    if (!confirmed || !self)
        co_return;

    const auto api = kit::ProviderScope::of(self).read(moduliApiProvider);
    qint64 deleted = 0;
    try {
        QCoro::Task<Json> request = api->eliminaModulo(module);
        const Json answer = co_await std::move(request);
        // The key is tested first because reading a missing one from a const object is undefined.
        // An answer without it leaves the count at 0, and the message then names no number.
        if (answer.is_object() && answer.contains("recordsDeleted"))
            deleted = wholeNumber(answer["recordsDeleted"]);
    } catch (const AppError& error) {
        if (self)
            toast(self, apiMessage(error, QStringLiteral("Impossibile rimuovere il modulo.")),
                  {.error = true});
        co_return;
    }
    if (self) {
        // 0 gives "Modulo rimosso.", 1 the phrase with "riga cancellata" and 2 the one with "righe
        // cancellate".
        toast(self,
              deleted < 1
                  ? QStringLiteral("Modulo rimosso.")
                  : countPhrase(deleted, QStringLiteral("Modulo rimosso (%1 riga cancellata)."),
                                QStringLiteral("Modulo rimosso (%1 righe cancellate).")));
    }
    if (kit::ProviderContainer* container = top ? kit::ProviderScope::find(top) : nullptr) {
        // Outside the check of `self`: the sidebar has to drop the module even when the page was
        // left during the request. It has a provider of its own for the same list, so both are
        // invalidated.
        container->invalidate(customModulesProvider);
        container->invalidate(_istanzeProvider);
    }
    if (self) {
        // Leaving comes last and goes by `self`, so a user whose page is already gone is not sent
        // to "/".
        if (kit::Router* router = kit::Router::of(self))
            router->go(QStringLiteral("/"));
    }
}

}  // namespace vellutara
