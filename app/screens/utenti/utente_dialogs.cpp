/*
 * Builds the bodies of two dialogs, one that creates a user and one that edits a user's access,
 * and opens each in a dialog frame. Both forms keep the ticked companies and roles in a
 * CompanyRoles; a click on a row writes there and then calls the form's refresh, which copies the
 * state back into the rows and updates the save button. Saving is a coroutine that sends that
 * state and, on success, invalidates teamUsersProvider. Module visibility takes a separate path: a
 * click is sent at once and the list is read again.
 */
#include "screens/utenti/utente_dialogs.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/aziende_api.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

QWidget* _scrolling(QWidget* fields) {
    return new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
}

ToneText* _caption(const QString& text) {
    return new ToneText(text, {.pixelSize = 13, .weight = QFont::Medium});
}

// Accepts the flag as a boolean or as a number: true and 1 count as visible, while false, 0, 2,
// null or the text "1" do not.
bool _visible(const Rec& module) {
    const Json& visible = module.raw("visible");
    return (visible.is_boolean() && visible.get<bool>()) ||
           (visible.is_number() && visible.get<double>() == 1.0);
}

// One row per owned company over `roles`, each row writing its changes back and `changed`
// told after each.
QList<CompanyRoleRow*> _roleRows(const std::vector<Rec>& owned, CompanyRoles& roles,
                                 const std::function<void()>& changed) {
    QList<CompanyRoleRow*> rows;
    for (const Rec& company : owned) {
        // A company without an id falls under key 0. The id is captured by value but roles by
        // reference, so the caller must pass the form's own member: a local CompanyRoles would be
        // gone by the time of a click.
        const qint64 id = company.iN("id").value_or(0);
        rows << new CompanyRoleRow(
            company.s("name"), roles.isTicked(id), roles.role(id),
            [&roles, id, changed](bool ticked) {
                roles.tick(id, ticked);
                changed();
            },
            [&roles, id, changed](const QString& role) {
                roles.choose(id, role);
                changed();
            });
    }
    return rows;
}

// Row i belongs to owned[i], because _roleRows adds one row per company in that order; a form must
// therefore not reorder its list after building the rows.
void _refreshRows(const QList<CompanyRoleRow*>& rows, const std::vector<Rec>& owned,
                  const CompanyRoles& roles) {
    for (int i = 0; i < rows.size() && i < int(owned.size()); ++i) {
        const qint64 id = owned[i].iN("id").value_or(0);
        rows[i]->setState(roles.isTicked(id), roles.role(id));
    }
}

}  // namespace

const QStringList& accessRoles() {
    static const QStringList roles{QStringLiteral("owner"), QStringLiteral("operatore"),
                                   QStringLiteral("sola_lettura"), QStringLiteral("contabile")};
    return roles;
}

// The order decides who is in the list, and the map just supplies roles. With order 7, 3 and roles
// 3: owner, 9: contabile the result is 7 as operatore, then 3 as owner; 9 stays out.
Json membershipsBody(const QList<qint64>& order, const QMap<qint64, QString>& roles) {
    Json list = Json::array();
    for (const qint64 id : order)
        list.push_back(
            Json{{"companyId", id}, {"role", roles.value(id, kDefaultRole).toStdString()}});
    return list;
}

void CompanyRoles::tick(qint64 id, bool ticked) {
    // Removing first keeps an id from appearing twice: ticking 5 again in 5, 8 gives 8, 5, and
    // unticking an absent id changes nothing.
    order_.removeAll(id);
    if (ticked)
        order_.append(id);
}

// ---- One company with its role ---------------------------------------------------------------

CompanyRoleRow::CompanyRoleRow(const QString& name, bool ticked, const QString& role,
                               std::function<void(bool)> onTick,
                               std::function<void(const QString&)> onRole, QWidget* parent)
    : QWidget(parent), ticked_(ticked), onTick_(std::move(onTick)) {
    check_ = new VCheckbox({.value = ticked});
    // The value reported by the box is ignored: the row asks for the opposite of ticked_, the
    // state last given to it, so the box and the name area request the same thing.
    check_->setOnChanged([this](bool) {
        if (onTick_)
            onTick_(!ticked_);
    });
    auto* label = new ToneText(name, {.pixelSize = 14, .maxLines = 1, .wrap = QTextOption::NoWrap});
    area_ = new Hoverable({.onTap = [this] {
        if (onTick_)
            onTick_(!ticked_);
    }});
    Row{spacing(10), Align(Qt::AlignVCenter, check_), Flex(1, Align(Qt::AlignVCenter, label))}
        .applyTo(area_);
    area_->setAccessibleName(name);

    QList<VSelectItem> items;
    for (const QString& word : accessRoles()) items.append({word, word});
    select_ = new VSelect({.value = role, .items = std::move(items), .enabled = ticked});
    select_->setOnChanged([this, onRole = std::move(onRole)](const QVariant& chosen) {
        select_->setValue(chosen);
        if (onRole)
            onRole(chosen.toString());
    });
    select_->setFixedWidth(kSelectWidth);
    UiFieldLabel::set(select_, name);
    Row{padding(12, 8), spacing(12), Flex(1, area_), Align(Qt::AlignVCenter, select_)}.applyTo(
        this);
}

// The way back from CompanyRoles to the row. ticked_ has to change along with the box, since the
// click handlers send its opposite: left at false after a tick, it would make the next click ask
// for a tick again.
void CompanyRoleRow::setState(bool ticked, const QString& role) {
    ticked_ = ticked;
    check_->setValue(ticked);
    select_->setValue(role);
    select_->setSelectEnabled(ticked);
}

void CompanyRoleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeX::v(this).border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the path runs half a pixel inside: for a 100 by
    // 40 row from 0.5 to 99.5 across and from 0.5 to 39.5 down.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// ---- New user --------------------------------------------------------------------------------

QString NuovoUtente::description() {
    return QStringLiteral(
        "Crea un account e assegna subito a quali aziende può accedere, con quale ruolo per "
        "ciascuna.");
}

// Looks for the code anywhere in the text, so a longer message that contains it still matches. An
// unknown failure gets the general sentence, without the service's own text.
QString NuovoUtente::failureMessage(const QString& message) {
    if (message.contains(u"email_taken"))
        return QStringLiteral("Esiste già un utente con questa email.");
    if (message.contains(u"new_password_too_short"))
        return QStringLiteral("La password deve avere almeno 8 caratteri.");
    return QStringLiteral("Impossibile creare l'utente.");
}

// refresh reads password_, rows_ and create_, so the constructor calls it last, once they all
// exist.
NuovoUtente::NuovoUtente(kit::ProviderContainer& container, std::vector<Rec> owned, QWidget* parent)
    : QWidget(parent), container_(&container), owned_(std::move(owned)) {
    auto* name = new VTextField({.onChanged = [this](const QString& typed) {
        name_ = typed;
        refresh();
    }});
    auto* email = new VTextField({.onChanged =
                                      [this](const QString& typed) {
                                          email_ = typed;
                                          refresh();
                                      },
                                  .keyboardType = Qt::ImhEmailCharactersOnly});
    // Hidden as typed, so the field is never offered to the assistant either.
    password_ = new VTextField({.placeholder = QStringLiteral("Almeno 8 caratteri"),
                                .obscure = true,
                                .onChanged = [this](const QString&) {
                                    refresh();
                                }});
    rows_ = _roleRows(owned_, roles_, [this] { refresh(); });
    std::vector<Node> companyRows{spacing(8)};
    for (CompanyRoleRow* row : rows_) companyRows.push_back(row);

    QWidget* fields =
        Column{spacing(kFieldGap),
               new FieldRow({new LField(QStringLiteral("Nome"), name),
                             new LField(QStringLiteral("Email"), email)}),
               new LField(QStringLiteral("Password iniziale"), password_),
               Column{spacing(8), _caption(QStringLiteral("Aziende e ruolo")), Column(companyRows)}}
            .build();
    Column{Flex(1, _scrolling(fields))}.applyTo(this);

    auto* cancel = new VButton({.onPressed =
                                    [this] {
                                        if (VDialogRoute* route = VDialogRoute::of(this))
                                            route->pop();
                                    },
                                .label = QStringLiteral("Annulla"),
                                .variant = VVariant::outline});
    create_ = new VButton({.label = QStringLiteral("Crea utente"), .variant = VVariant::primary});
    actions_ = new DialogActions({cancel, create_}, true, this);
    refresh();
}

// Creating needs a name and an email that are not just spaces, a password of kMinPassword
// characters and at least one ticked company: with 7 characters typed the button has no action,
// with 8 it gets one.
void NuovoUtente::refresh() {
    _refreshRows(rows_, owned_, roles_);
    // The service has the last word on the password; the length as typed is only a first check.
    const bool ready = !name_.trimmed().isEmpty() && !email_.trimmed().isEmpty() &&
                       password_->text().size() >= kMinPassword && !roles_.order().isEmpty();
    create_->setLoading(saving_);
    // An empty function stands for a button that does nothing when pressed. _crea tests for it
    // too, so a direct call obeys the same conditions.
    create_->setOnPressed(saving_ || !ready ? std::function<void()>() : [this] { _crea(); });
}

QCoro::Task<> NuovoUtente::_crea() {
    if (saving_ || !create_->options().onPressed)
        co_return;
    // Set before the first suspension, so a second call made while the request runs returns at the
    // top.
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();

    Json body = Json::object();
    body["name"] = name_.toStdString();
    body["email"] = email_.toStdString();
    body["password"] = password_->text().toStdString();
    body["companies"] = roles_.body();

    // The dialog may be closed and the form deleted while the request runs. After the co_await,
    // members are reached through self, and container_ is copied beforehand because the users list
    // must be invalidated even then.
    const QPointer<NuovoUtente> self(this);
    kit::ProviderContainer* container = container_;
    const auto api = container->read(aziendeApiProvider);
    try {
        QCoro::Task<Rec> request = api->creaUtente(std::move(body));
        co_await std::move(request);
    } catch (const AppError& error) {
        // Called before self is tested, so the outcome is reported even when the form is gone.
        tellSaveEnded(inFlight, failureMessage(error.message()), true);
        if (!self)
            co_return;
        self->saving_ = false;
        self->refresh();
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Utente creato."));
    container->invalidate(teamUsersProvider);
    if (self) {
        self->saving_ = false;
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

// ---- A user's access -------------------------------------------------------------------------

AccessoUtente::AccessoUtente(kit::ProviderContainer& container, Rec user, std::vector<Rec> owned,
                             QWidget* parent)
    : QWidget(parent), container_(&container), user_(std::move(user)), owned_(std::move(owned)) {
    // Memberships of companies the signed-in user does not own are kept as they are: they are
    // not shown, but the service replaces the whole list on every save.
    for (const Rec& membership : user_.l("companies")) {
        // Ticking in the order of the list keeps that order for saving, and a company listed twice
        // stays in once, with its last role. With memberships in 4 and 9 and 4 alone owned, one
        // row is shown but both are sent.
        const qint64 id = membership.iN("companyId").value_or(0);
        roles_.tick(id, true);
        roles_.choose(id, membership.s("role"));
    }
    rows_ = _roleRows(owned_, roles_, [this] { refresh(); });
    std::vector<Node> companyRows{spacing(8)};
    for (CompanyRoleRow* row : rows_) companyRows.push_back(row);

    save_ = new VButton({.onPressed = [this] { _salva(); },
                         .label = QStringLiteral("Salva accesso"),
                         .variant = VVariant::primary,
                         .size = VSize::sm});
    // Building this tree also sets modulesLayout_, which showModules uses without a null test, so
    // it has to come before that call.
    QWidget* fields =
        Column{spacing(kFieldGap),
               Column{spacing(8), _caption(QStringLiteral("Aziende e ruolo")), Column(companyRows)},
               Row{save_, Spacer()},
               Named(QStringLiteral("moduli-utente"), Keep(modulesLayout_, Column{spacing(8)}))}
            .build();
    modulesBox_ = fields->findChild<QWidget*>(QStringLiteral("moduli-utente"));
    Column{Flex(1, _scrolling(fields))}.applyTo(this);

    auto* close = new VButton({.onPressed =
                                   [this] {
                                       if (VDialogRoute* route = VDialogRoute::of(this))
                                           route->pop();
                                   },
                               .label = QStringLiteral("Chiudi"),
                               .variant = VVariant::outline});
    actions_ = new DialogActions({close}, true, this);
    refresh();
    showModules();
    // Started without waiting: the coroutine goes on after the constructor returns and catches
    // AppError itself, and the module section appears once the list arrives.
    _loadModules();
}

QList<VCheckbox*> AccessoUtente::moduleChecks() const {
    return checks_;
}

// Saving is held back just while another save runs: with no company ticked the button still works
// and sends an empty list.
void AccessoUtente::refresh() {
    _refreshRows(rows_, owned_, roles_);
    save_->setLoading(saving_);
    save_->setOnPressed(saving_ ? std::function<void()>() : [this] { _salva(); });
}

void AccessoUtente::showModules() {
    while (QLayoutItem* item = modulesLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the click that asked for the new list may still be on its way out of it.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting a layout item does not delete its
        // widget, so the two are released separately.
        delete item;
    }
    checks_.clear();
    if (!modules_ || modules_->empty())
        return;
    modulesLayout_->addWidget(new VDivider);
    modulesLayout_->addWidget(_caption(QStringLiteral("Moduli visibili (azienda attiva)")));
    for (const Rec& module : *modules_) {
        auto* check = new VCheckbox({.value = _visible(module)});
        checks_ << check;
        // The handler holds its own copy of the record, because modules_ is replaced on reload.
        // The new state is worked out from that copy, not from the value the box reports.
        check->setOnChanged([this, module](bool) { _toggleModule(module); });
        auto* line = new Hoverable({.onTap = [this, module] {
            _toggleModule(module);
        }});
        Row{padding(0, 4), spacing(10), Align(Qt::AlignVCenter, check),
            Flex(1, new ToneText(module.s("label"), {.pixelSize = 14}))}
            .applyTo(line);
        line->setAccessibleName(module.s("label"));
        modulesLayout_->addWidget(line);
    }
}

QCoro::Task<> AccessoUtente::_salva() {
    if (saving_)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    const QPointer<AccessoUtente> self(this);
    kit::ProviderContainer* container = container_;
    const auto api = container->read(aziendeApiProvider);
    try {
        QCoro::Task<> request = api->aggiornaAccesso(user_.id(), roles_.body());
        co_await std::move(request);
        tellSaveEnded(inFlight, QStringLiteral("Accesso aggiornato."));
        container->invalidate(teamUsersProvider);
    } catch (const AppError&) {
        tellSaveEnded(inFlight, QStringLiteral("Impossibile aggiornare l'accesso."), true);
    }
    if (self) {
        self->saving_ = false;
        self->refresh();
    }
}

QCoro::Task<> AccessoUtente::_loadModules() {
    try {
        QCoro::Task<> fetch = fetchModules();
        co_await std::move(fetch);
    } catch (const AppError&) {
        // The list stays as it was; a first load that fails shows no section at all.
    }
}

// Serves both the first load and the reload after a toggle. It lets AppError through because the
// two callers differ: the first stays silent, the second shows a toast.
QCoro::Task<> AccessoUtente::fetchModules() {
    const QPointer<AccessoUtente> self(this);
    const auto api = container_->read(aziendeApiProvider);
    QCoro::Task<std::vector<Rec>> request = api->moduliUtente(user_.id());
    std::vector<Rec> modules = co_await std::move(request);
    if (!self)
        co_return;
    self->modules_ = std::move(modules);
    self->showModules();
}

// The record comes by value so that the coroutine owns its copy: the line whose click started it
// is deleted during the reload.
QCoro::Task<> AccessoUtente::_toggleModule(Rec module) {
    const QPointer<AccessoUtente> self(this);
    const auto api = container_->read(aziendeApiProvider);
    try {
        // Sends the opposite of the visibility last loaded: a module read as 1 is sent as false.
        QCoro::Task<> request = api->setModuloUtente(
            user_.id(), module.iN("instanceId").value_or(0), !_visible(module));
        co_await std::move(request);
        if (!self)
            co_return;
        // Reads the list again instead of flipping the record here, so the boxes show what the
        // service now holds.
        QCoro::Task<> reload = self->fetchModules();
        co_await std::move(reload);
    } catch (const AppError&) {
        if (self)
            toast(self, QStringLiteral("Impossibile aggiornare la visibilità del modulo."),
                  {.error = true});
    }
}

VDialogRoute* showNuovoUtente(QWidget* context, std::vector<Rec> owned) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // The builder keeps its own copy of the list and copies it again into the form instead of
    // moving it out, so a second run would still find it whole. The container is held by reference
    // and must outlive the dialog.
    return openVDialog(context, [&container, owned = std::move(owned)](VDialogRoute&) {
        auto* form = new NuovoUtente(container, owned);
        return new VDialogFrame({.title = QStringLiteral("Nuovo utente"),
                                 .subtitle = NuovoUtente::description(),
                                 .body = form,
                                 .maxWidth = NuovoUtente::kWidth,
                                 .actions = form->actions()});
    });
}

VDialogRoute* showAccessoUtente(QWidget* context, Rec user, std::vector<Rec> owned) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(
        context, [&container, user = std::move(user), owned = std::move(owned)](VDialogRoute&) {
            auto* form = new AccessoUtente(container, user, owned);
            return new VDialogFrame({.title = QStringLiteral("Accesso di ") + user.s("name"),
                                     .subtitle = user.s("email"),
                                     .body = form,
                                     .maxWidth = AccessoUtente::kWidth,
                                     .actions = form->actions()});
        });
}

}  // namespace vellutara
