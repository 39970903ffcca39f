/*
 * Shows one month of the work register as totals, calendar and client cards, with a day panel in
 * the phone form. The path of the data starts in showEvent, which subscribes to the providers;
 * showLoad then hands the month's reading to the StatusView, whose builder makes the widgets, and
 * updateContent fills them from the data that view holds. `content_` marks whether those widgets
 * exist, so the update methods check it before touching them. The wide and phone forms share one
 * set of widgets, which updateForm shows, hides and moves. Saved entries come back through
 * _refresh, which invalidates the month's provider and so restarts the same path.
 */
#include "screens/registro_lavori/registro_lavori_screen.h"

#include "controls/form_blocks.h"
#include "controls/month_navigator.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_segmented.h"
#include "core/anagrafiche_api.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/registro_api.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/registro_lavori/registro_calendar.h"
#include "screens/registro_lavori/registro_format.h"
#include "screens/registro_lavori/registro_parts.h"
#include "screens/registro_lavori/voce_form.h"
#include "state/auth_provider.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace vellutara {

namespace {

using namespace kit::tree;

// Passed to ToneText as a function instead of a fixed colour, so the colour is taken from the
// tokens it is called with.
QColor _totalMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// An empty `colour` is handed on as an empty function, leaving the colour to ToneText. Wrapping is
// off so that a figure or its label stays on one line.
ToneText* _totalText(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                     std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size,
                                .weight = weight,
                                .colour = std::move(colour),
                                .wrap = QTextOption::NoWrap});
}

// Brings any day to the first of its month, so that two dates of one month compare equal:
// 2025-04-25 and 2025-04-03 both give 2025-04-01. setMonth relies on this to recognise the month
// already shown.
QDate _firstOf(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

}  // namespace

QString RegistroLavoriScreen::pageDescription() {
    return QStringLiteral(
        "Calendario giornaliero, riepiloghi per cliente/commessa e tariffario collegato.");
}

// Builds the frame alone. Nothing is subscribed here, since the provider container is looked up
// from the widget itself, which showEvent does once the screen is on show.
RegistroLavoriScreen::RegistroLavoriScreen(RegistroDocumenti documenti, QWidget* parent)
    : QWidget(parent),
      documenti_(std::move(documenti)),
      month_(_firstOf(QDate::currentDate())),
      phone_(new PhoneObserver(this)) {
    // The builder ignores the data it is given, because buildContent ends in updateContent, which
    // takes it from the view's own parameters.
    body_ = new StatusView<std::shared_ptr<const MeseLavori>>(
        {.builder = [this](const std::shared_ptr<const MeseLavori>&) { return buildContent(); },
         .onRetry =
             [this] {
                 _refresh();
             }});

    // The new entry is proposed for today, whichever month is on show.
    aggiungi_ = new VButton({.onPressed = [this] { _openAdd(isoDay(QDate::currentDate())); },
                             .label = QStringLiteral("Aggiungi lavorazione"),
                             .icon = lucide::kPlus,
                             .variant = VVariant::primary});
    // Made without an action; updateButtons gives it one when the register can be printed and
    // takes it away again otherwise.
    stampaPhone_ = new VButton({.label = QStringLiteral("Stampa registro mese"),
                                .icon = lucide::kPrinter,
                                .variant = VVariant::outline});
    auto* actions = Row{spacing(8), aggiungi_, Spacer(), stampaPhone_}.build();
    actions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {actions},
                                    .child = body_},
                                   this);
    kit::tree::Column{Flex(1, scaffold_)}.applyTo(this);
    // Crossing between phone and wide rearranges the existing widgets. The direct call after it
    // sets the starting state, which before any content exists means the phone's print button
    // alone.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { updateForm(); });
    updateForm();
}

RegistroLavoriScreen::~RegistroLavoriScreen() = default;

// Runs at each showing of the screen, but an active `voci_` ends it early, so the subscriptions
// are made once. Without a container `voci_` stays inactive and the next showing tries again.
void RegistroLavoriScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (voci_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // These three come before the month because watchMonth can lead straight to building the
    // content, which reads them. One that is not yet active counts as an empty list, or as no
    // active company.
    clienti_ = container->watch(clientiProvider, [this] { updateContent(); });
    cantieri_ = container->watch(cantieriProvider(std::nullopt), [this] { updateContent(); });
    auth_ = container->watch(authProvider, [this] { updateButtons(); });
    watchMonth();
}

QString RegistroLavoriScreen::_key() const {
    return _keyOf(month_);
}

// Moves the subscription to the month in `month_`; the assignment replaces the handle of the month
// watched before. showLoad is called directly so that the view gets the reading as it stands now,
// without waiting for a change.
void RegistroLavoriScreen::watchMonth() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    voci_ = container->watch(registroLavoriProvider(_key()), [this] { showLoad(); });
    showLoad();
    if (!voci_.read().value())
        updateContent();
}

// Hands the reading to the view. Loading, error and data are passed on separately, so a reading
// that is loading or has failed can still carry data, and then the present widgets are kept.
void RegistroLavoriScreen::showLoad() {
    const kit::AsyncValue<std::shared_ptr<const MeseLavori>> value = voci_.read();
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<std::shared_ptr<const MeseLavori>> data;
    // `content_` has to be cleared before setLoadState: buildContent returns the held widget when
    // there is one, and a later month would otherwise get a widget the view has already dropped.
    if (value.value())
        data = *value.value();
    else
        content_ = nullptr;  // the view lets go of it now; the next data builds it anew
    body_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

// Accepts any day of the wanted month. `month_` changes before the navigator is told, so a call
// back into this method with the same month ends at the comparison. The selected day is left
// alone; panelDay passes over it while it lies outside the month.
void RegistroLavoriScreen::setMonth(QDate month) {
    const QDate first = _firstOf(month);
    if (first == month_)
        return;
    month_ = first;
    if (content_) {
        navigator_->setMonth(month_);
        calendar_->setMonth(month_);
    }
    watchMonth();
    updateContent();
}

// Tab 0 is the client cards, tab 1 the calendar with the day panel. The choice is stored even
// without content, and buildContent gives it to the new segmented control.
void RegistroLavoriScreen::setPhoneTab(int tab) {
    phoneTab_ = tab;
    if (tabs_)
        tabs_->setValue(tab);
    updateForm();
}

// The day is stored unchecked; panelDay decides whether it can be used.
void RegistroLavoriScreen::selectDay(const QString& iso) {
    selectedDay_ = iso;
    updateContent();
}

// Picks the day for the phone's panel: the selected day if it is valid and in the shown month,
// else today if that is, else the first of the month. With April 2025 shown, a selection of
// 2025-04-25 is used, while 2025-03-31 falls through to today or, outside April, to 2025-04-01.
QString RegistroLavoriScreen::panelDay() const {
    const auto inMonth = [this](const QDate& day) {
        return day.isValid() && day.year() == month_.year() && day.month() == month_.month();
    };
    if (selectedDay_ && inMonth(_parse(*selectedDay_)))
        return *selectedDay_;
    const QDate today = QDate::currentDate();
    if (inMonth(today))
        return isoDay(today);
    return isoDay(month_);
}

// Gives an empty month when there is no data, so callers need no null check. The reference points
// into `mese_`, which updateContent replaces, so it must not be kept across an update.
const MeseLavori& RegistroLavoriScreen::mese() const {
    static const MeseLavori none;
    return mese_ ? *mese_ : none;
}

bool RegistroLavoriScreen::isPhoneForm() const {
    return phone_->isPhone();
}

// Empty both before the subscription and while the provider has no value, so callers cannot tell
// "no clients" from "not loaded yet".
std::vector<Cliente> RegistroLavoriScreen::clienti() const {
    if (!clienti_.active())
        return {};
    return clienti_.read().value().value_or(std::vector<Cliente>());
}

std::vector<Cantiere> RegistroLavoriScreen::cantieri() const {
    if (!cantieri_.active())
        return {};
    return cantieri_.read().value().value_or(std::vector<Cantiere>());
}

// Built afresh at each call from the current list. Should an id occur twice, the later name
// replaces the earlier one.
QHash<qint64, QString> RegistroLavoriScreen::clientiById() const {
    QHash<qint64, QString> byId;
    for (const Cliente& cliente : clienti())
        byId.insert(cliente.i("id"), cliente.s("nome_ragione_sociale"));
    return byId;
}

QHash<qint64, QString> RegistroLavoriScreen::cantieriById() const {
    QHash<qint64, QString> byId;
    for (const Cantiere& cantiere : cantieri()) byId.insert(cantiere.i("id"), cantiere.s("nome"));
    return byId;
}

// False until the auth provider is watched, which keeps printing and the hour sheets unavailable
// up to then.
bool RegistroLavoriScreen::hasActiveCompany() const {
    return auth_.active() && auth_.read().activeCompany() != nullptr;
}

MonthNavigator* RegistroLavoriScreen::navigator() const {
    return navigator_;
}
RegistroCalendar* RegistroLavoriScreen::calendar() const {
    return calendar_;
}
Riepilogo* RegistroLavoriScreen::riepilogo() const {
    return riepilogo_;
}
GiornoView* RegistroLavoriScreen::dayPanel() const {
    return dayPanel_;
}
VSegmented* RegistroLavoriScreen::tabs() const {
    return tabs_;
}

// The wide button is part of the content, so without content the phone's button is returned even
// in the wide form, where updateForm keeps it hidden.
VButton* RegistroLavoriScreen::stampaButton() const {
    return isPhoneForm() || !content_ ? stampaPhone_ : stampaWide_.data();
}

QStringList RegistroLavoriScreen::totaliShown() const {
    QStringList shown;
    for (const ToneText* value : isPhoneForm() ? phoneValues_ : wideValues_) shown << value->text();
    return shown;
}

// Makes the widgets of both forms once and returns the same ones at later calls, merely refreshed,
// so a reload does not rebuild the page. Which of them are visible is left to updateForm, and
// their figures to updateContent.
QWidget* RegistroLavoriScreen::buildContent() {
    if (content_) {
        updateContent();
        return content_;
    }
    // Both lists still hold the labels of an earlier content. Since updateContent writes to
    // indexes 0 to 2, new labels appended behind the old ones would never be filled.
    wideValues_.clear();
    phoneValues_.clear();
    navigator_ = new MonthNavigator({.month = month_, .onChanged = [this](QDate first) {
                                         setMonth(first);
                                     }});

    const QStringList wideLabels{QStringLiteral("Ore lavoro"), QStringLiteral("Ore viaggio"),
                                 QStringLiteral("Fatturato previsionale mensile")};
    std::vector<kit::Node> wide;
    for (const QString& label : wideLabels) {
        // Starts empty. The labels' order must match the order of `values` in updateContent, which
        // fills them by index.
        auto* value = _totalText({}, text_size::kBody, QFont::Bold);
        value->setAccessibleName(label);
        wideValues_ << value;
        wide.push_back(Row{spacing(4),
                           _totalText(label, text_size::kBody, QFont::Normal, _totalMuted), value});
    }
    stampaWide_ = new VButton({.label = QStringLiteral("Stampa registro mese"),
                               .icon = lucide::kPrinter,
                               .variant = VVariant::outline,
                               .size = VSize::sm});
    std::vector<kit::Node> wideRow{Align(Qt::AlignVCenter, navigator_.data()), Spacer()};
    for (kit::Node& figure : wide) {
        wideRow.push_back(Align(Qt::AlignVCenter, std::move(figure)));
        // The gap follows each figure, so the last one also keeps its distance from the print
        // button.
        wideRow.push_back(Gap(16));
    }
    wideRow.push_back(Align(Qt::AlignVCenter, stampaWide_.data()));
    wideTotals_ = Row(wideRow).build();

    const QStringList phoneLabels{QStringLiteral("Ore lavoro"), QStringLiteral("Viaggio"),
                                  QStringLiteral("Fatturato")};
    std::vector<kit::Node> tiles;
    for (const QString& label : phoneLabels) {
        auto* value = _totalText({}, 16, QFont::Bold);
        value->setAccessibleName(label);
        phoneValues_ << value;
        tiles.push_back(Flex(
            1, Column{spacing(2), Align(Qt::AlignHCenter, value),
                      Align(Qt::AlignHCenter,
                            _totalText(label, text_size::kCaption, QFont::Normal, _totalMuted))}));
    }
    phoneTotals_ = Row(tiles).build();
    // The navigator sits in whichever band is on show.
    auto* band =
        new GlassSurface(Column{spacing(12), wideTotals_.data(), phoneTotals_.data()}.build(),
                         {.radius = 20, .padding = QMargins(14, 10, 14, 10)});
    band->setObjectName(QStringLiteral("registro-totali"));

    tabs_ = new VSegmented(
        {.value = phoneTab_,
         .options = {{0, QStringLiteral("Clienti e commesse")}, {1, QStringLiteral("Calendario")}},
         .onChanged = [this](const QVariant& tab) { setPhoneTab(tab.toInt()); },
         .switchesView = true});
    tabs_->setAccessibleName(QStringLiteral("Vista"));
    // The form is asked at the moment of the click, so one calendar serves both: on a phone the
    // day goes to the panel below, in the wide form it opens a dialog.
    calendar_ = new RegistroCalendar([this](const QString& iso) {
        if (isPhoneForm())
            selectDay(iso);
        else
            _apriGiorno(iso);
    });
    calendar_->setMonth(month_);
    calendarCard_ = new ContentCard(calendar_, QMargins(16, 16, 16, 16));
    RegistroAzioni azioni{
        .add = [this](const QString& giorno, std::optional<qint64> cliente,
                      std::optional<qint64> sito) { _openAdd(giorno, cliente, sito); },
        .edit =
            [this](const Rec& voce) {
                _openEdit(voce);
            }};
    dayPanel_ = new GiornoView(azioni, [this] { _refresh(); });
    // A client's action opens the hour sheet for all sites directly; a site's action opens the
    // site's detail first, from which the sheet can be reached.
    riepilogo_ =
        new Riepilogo([this](qint64 cliente) { _moduloOre(cliente, std::nullopt); },
                      [this](qint64 cliente, qint64 sito) { _apriCantiere(cliente, sito); });

    QWidget* list = Column{padding(0, 4, 0, 24), spacing(16),      tabs_.data(),
                           calendarCard_.data(), dayPanel_.data(), riepilogo_.data()}
                        .build();
    // `content_` must be set before the two calls that follow, because without it updateForm skips
    // the arrangement and updateContent returns at once.
    content_ = Column{spacing(16), band, Flex(1, pageScroll(list))}.build();
    updateForm();
    updateContent();
    return content_;
}

// Arranges the page for the current form and tab. It can be called at any time; without content it
// sets just the print buttons.
void RegistroLavoriScreen::updateForm() {
    const bool phone = isPhoneForm();
    stampaPhone_->setVisible(phone);
    if (!content_) {
        updateButtons();
        return;
    }
    navigator_->setParent(nullptr);
    if (phone) {
        // On a phone the navigator becomes the first item of the band's column, above the totals;
        // in the wide form it is the first item of the totals' own row.
        qobject_cast<QBoxLayout*>(phoneTotals_->parentWidget()->layout())
            ->insertWidget(0, navigator_);
    } else {
        qobject_cast<QBoxLayout*>(wideTotals_->layout())
            ->insertWidget(0, navigator_, 0, Qt::AlignVCenter);
    }
    // Qt hides a widget when its parent changes, so it must be shown again. This comes after the
    // insertion because a widget without a parent would open as a window of its own.
    navigator_->show();
    wideTotals_->setVisible(!phone);
    phoneTotals_->setVisible(phone);
    tabs_->setVisible(phone);
    calendar_->setPhone(phone);
    // The wide form shows calendar and cards together and no day panel. On a phone, tab 0 leaves
    // the cards alone, and tab 1 the calendar with the day panel.
    calendarCard_->setVisible(!phone || phoneTab_ == 1);
    dayPanel_->setVisible(phone && phoneTab_ == 1);
    riepilogo_->setVisible(!phone || phoneTab_ == 0);
    updateButtons();
    updateContent();
}

// Printing needs both an active company and the hook for the monthly register; otherwise the
// buttons receive an empty function. The content is refreshed as well, because the cards' hour
// sheet action depends on the company too.
void RegistroLavoriScreen::updateButtons() {
    const bool open = hasActiveCompany() && bool(documenti_.registroMensile);
    for (VButton* button : {stampaPhone_, content_ ? stampaWide_.data() : nullptr}) {
        if (button)
            button->setOnPressed(open ? [this] { _registroMensile(); } : std::function<void()>());
    }
    if (content_)
        updateContent();
}

// Fills the widgets from the view's data and the current name lists. It is the shared callback for
// changes of clients, sites, company and selected day, so it must work with any of those lists
// still empty.
void RegistroLavoriScreen::updateContent() {
    if (!content_)
        return;
    ++updates_;
    // The month the view shows, as its last answer gave it.
    const std::optional<std::shared_ptr<const MeseLavori>>& shown = body_->params().data;
    mese_ = shown ? *shown : nullptr;
    const QHash<qint64, QString> clienti = clientiById();
    calendar_->showMese(mese(), clienti, selectedDay_);

    const Totali& totali = mese().totali;
    // Same order as the label lists in buildContent. For example, 7.5 hours of work read "7,5h",
    // and 1234 hours read "1234h" without a thousands dot.
    const QStringList values{oreFmt(totali.oreLavoro), oreFmt(totali.oreViaggio),
                             euro0(totali.importo)};
    for (int index = 0; index < values.size(); ++index) {
        wideValues_[index]->setText(values[index]);
        phoneValues_[index]->setText(values[index]);
    }
    riepilogo_->setCards(ClienteCardView::of(mese(), clienti, cantieri(),
                                             hasActiveCompany() && bool(documenti_.moduloOre)));
    // The hidden panel is not filled in the wide form; the change to a phone passes through
    // updateForm, which calls this method again and catches up.
    if (isPhoneForm())
        updateDayPanel();
}

void RegistroLavoriScreen::updateDayPanel() {
    const QString day = panelDay();
    dayPanel_->show(day, mese().giorno(day), clientiById(), cantieriById());
}

// The form can outlive the screen, so its callback holds a guarded pointer and does nothing once
// the screen is gone. The client list is the one known at opening.
void RegistroLavoriScreen::_openAdd(const QString& giorno, std::optional<qint64> clienteId,
                                    std::optional<qint64> cantiereId) {
    const QPointer<RegistroLavoriScreen> self(this);
    showVoceForm(this, {.clienti = clienti(),
                        .afterSave =
                            [self] {
                                if (self)
                                    self->_refresh();
                            },
                        .giorno = giorno,
                        .clienteId = clienteId,
                        .cantiereId = cantiereId});
}

void RegistroLavoriScreen::_openEdit(const Rec& voce) {
    const QPointer<RegistroLavoriScreen> self(this);
    showVoceForm(this, {.clienti = clienti(),
                        .afterSave =
                            [self] {
                                if (self)
                                    self->_refresh();
                            },
                        .voce = voce});
}

// Invalidating makes the provider read the month again; the subscription made in watchMonth then
// brings the result to showLoad.
void RegistroLavoriScreen::_refresh() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->invalidate(registroLavoriProvider(_key()));
}

// Collects the hour sheet's data from what is already loaded, without a request. The conditions
// are tested again here because a dialog may call this long after its button was enabled. An
// unknown client, such as while the list is still loading, ends it silently.
void RegistroLavoriScreen::_moduloOre(qint64 clienteId, std::optional<qint64> cantiereId) {
    if (!hasActiveCompany() || !documenti_.moduloOre)
        return;
    std::optional<Cliente> cliente;
    for (const Cliente& known : clienti()) {
        if (known.i("id") == clienteId)
            cliente = known;
    }
    if (!cliente)
        return;
    ModuloOreDati dati{.cliente = *cliente, .month = month_};
    // If client 7 has sites 3 and 4, asking for site 4 sets `cantiere` to it and lists it alone,
    // while asking for no site leaves `cantiere` unset and lists both.
    for (const Cantiere& cantiere : cantieri()) {
        const bool chosen =
            cantiereId ? cantiere.i("id") == *cantiereId : cantiere.i("cliente_id") == clienteId;
        if (!chosen)
            continue;
        if (cantiereId)
            dati.cantiere = cantiere;
        dati.cantieri.emplace_back(cantiere.i("id"), cantiere.s("nome"));
    }
    // For the whole client an entry's site is not looked at, so entries that match none of the
    // listed sites are included too.
    for (const Rec& voce : mese().voci) {
        if (voce.i("cliente_id") == clienteId && (!cantiereId || cantiereDi(voce) == *cantiereId))
            dati.voci.push_back(voce);
    }
    documenti_.moduloOre(this, std::move(dati));
}

// Passes the month's entries with the name tables for their client and site ids, all as they stand
// at the press.
void RegistroLavoriScreen::_registroMensile() {
    if (!hasActiveCompany() || !documenti_.registroMensile)
        return;
    documenti_.registroMensile(this, {mese().voci, clientiById(), cantieriById(), month_});
}

// Opens the day in a dialog that gets the container and so can read the month itself. Month and
// names are copied at opening, while the add and edit actions go back to the screen through a
// guarded pointer.
void RegistroLavoriScreen::_apriGiorno(const QString& iso) {
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const QPointer<RegistroLavoriScreen> self(this);
    RegistroAzioni azioni{.add =
                              [self](const QString& giorno, std::optional<qint64> cliente,
                                     std::optional<qint64> sito) {
                                  if (self)
                                      self->_openAdd(giorno, cliente, sito);
                              },
                          .edit =
                              [self](const Rec& voce) {
                                  if (self)
                                      self->_openEdit(voce);
                              }};
    openVDialog(this, [&container, iso, month = month_, clienti = clientiById(),
                       cantieri = cantieriById(), azioni](VDialogRoute&) {
        auto* detail = new DayDetail(container, iso, month, clienti, cantieri, azioni);
        return new VDialogFrame(
            {.title = detail->titolo(), .body = detail, .maxWidth = kDialogWidth});
    });
}

// Works as _apriGiorno does, for one site of a client, with the hour sheet as a further action.
void RegistroLavoriScreen::_apriCantiere(qint64 clienteId, qint64 cantiereId) {
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const QPointer<RegistroLavoriScreen> self(this);
    const QHash<qint64, QString> clienti = clientiById();
    const QHash<qint64, QString> cantieri = cantieriById();
    RegistroAzioni azioni{.add =
                              [self](const QString& giorno, std::optional<qint64> cliente,
                                     std::optional<qint64> sito) {
                                  if (self)
                                      self->_openAdd(giorno, cliente, sito);
                              },
                          .edit =
                              [self](const Rec& voce) {
                                  if (self)
                                      self->_openEdit(voce);
                              }};
    // Present for a known client; pressable only once the hour sheet can be made.
    std::optional<std::function<void()>> modulo;
    if (clienti.contains(clienteId)) {
        // First holds an empty function, which means present but not pressable; the real action
        // replaces it below. This is settled at opening, so a company activated later does not
        // enable it in an open dialog.
        modulo.emplace();
        if (hasActiveCompany() && documenti_.moduloOre) {
            *modulo = [self, clienteId, cantiereId] {
                if (self)
                    self->_moduloOre(clienteId, cantiereId);
            };
        }
    }
    // An id that is not in the name tables gives an empty name here, as QHash::value returns a
    // default-made string for a missing key.
    openVDialog(this, [&container, clienteId, cantiereId, month = month_,
                       clienteNome = clienti.value(clienteId),
                       cantiereNome = cantieri.value(cantiereId), modulo, azioni](VDialogRoute&) {
        auto* detail = new CantiereDetail(container, clienteId, cantiereId, month, clienteNome,
                                          cantiereNome, modulo, azioni);
        return new VDialogFrame(
            {.title = detail->titolo(), .body = detail, .maxWidth = kDialogWidth});
    });
}

}  // namespace vellutara
