/*
 * Shows the clients page: a searchable list that gives way, in the same widget, to one client's
 * summary or form. The shared client list and the module preferences are watched through the
 * provider container; a new list goes from followList to the status view, which asks refilter
 * whether anything is left to show and buildList for the rows. Rows refer to clients by position:
 * a row number indexes filtered_, whose entry indexes clienti_, so the two must change together.
 * Row taps and buttons come back to the page through RowActions, and every change of view goes
 * through replaceScaffold. While a summary or form is open, body_ and list_ are null and viewKey_
 * names what is open.
 */
#include "screens/anagrafiche/clienti_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_avatar.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/formatting.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/process_memory.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/anagrafiche/cliente_detail_view.h"
#include "screens/anagrafiche/cliente_form_view.h"
#include "widgets/module_customize_button.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>

#include <unordered_set>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr double kTableCellSize = 14.0;
constexpr double kSubSize = 12.0;
constexpr double kFooterSize = 12.0;
constexpr int kIconButton = 30;
constexpr int kIconSize = 16;
constexpr int kPhoneIcon = 18;
constexpr int kLineIcon = 14;
constexpr char32_t kIdentityIcon = lucide::kBuilding2;
constexpr char32_t kOpenIcon = lucide::kEye;
constexpr char32_t kMailIcon = lucide::kMail;
constexpr char32_t kEditIcon = lucide::kPencil;
constexpr char32_t kDeleteIcon = lucide::kTrash2;
constexpr char32_t kAddressIcon = lucide::kMapPin;
constexpr char32_t kPhoneLineIcon = lucide::kPhone;
constexpr char32_t kCardIcon = lucide::kChevronRight;

// Used until the preferences arrive and when they name no fields. The keys must also stand in
// _colonneClienti, since _colonneVisibili drops those it does not find there.
const QStringList kDefaultColumns{QStringLiteral("identita"), QStringLiteral("indirizzo"),
                                  QStringLiteral("contatti")};

QColor listMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// Made with no text; the caller sets it, and a desktop row sets it again at each bind.
ToneText* tableCellText(double size, QFont::Weight weight = QFont::Normal, int lines = 1,
                        std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(
        QString(),
        {.pixelSize = size, .weight = weight, .maxLines = lines, .colour = std::move(colour)});
}

// Missing parts are skipped, so no separator is doubled: a street "Via Roma 1", no city and the
// province "MI" give "Via Roma 1, MI". With no part present the result is empty, which orDash
// turns into a dash.
QString joined(const Cliente& cliente, std::initializer_list<const char*> keys,
               const QString& separator) {
    QStringList parts;
    for (const char* key : keys) {
        if (const std::optional<QString> part = cliente.n(key))
            parts << *part;
    }
    return parts.join(separator);
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// What a row's buttons and taps do; the page answers them for the client the row shows.
struct RowActions {
    std::function<void(const Cliente&)> open;
    std::function<void(const Cliente&)> mail;
    std::function<void(const Cliente&)> edit;
    std::function<void(const Cliente&)> remove;
};

VIconButton* iconButton(char32_t icon, const QString& tooltip, std::function<void()> onPressed,
                        bool destructive = false) {
    return new VIconButton({.icon = icon,
                            .onPressed = std::move(onPressed),
                            .tooltip = tooltip,
                            .size = kIconButton,
                            .iconSize = kIconSize,
                            .destructive = destructive});
}

// A row's entrance as its client joins the list: from transparent to opaque. The fade draws
// the row off screen, so it is on only while the entrance plays.
class Entrance {
public:
    static constexpr int kMs = 220;

    // The row must outlive this object's use of it; both row classes hold their Entrance as a
    // member built on themselves.
    explicit Entrance(QWidget* row) : row_(row) {}

    void play() {
        // Ends a fade still running, so a row never has two controllers driving its opacity.
        stop();
        auto* effect = new QGraphicsOpacityEffect(row_);
        effect->setOpacity(0.0);
        row_->setGraphicsEffect(effect);
        // Parented to the row, so the controller goes with it if the row is destroyed halfway
        // through the fade.
        motion_ = new kit::AnimationController(kMs, row_);
        QObject::connect(motion_, &kit::AnimationController::valueChanged, effect,
                         [effect](double value) { effect->setOpacity(kit::easeOutCubic(value)); });
        // Taking the effect off at the end matters as much as the fade: left on, even at full
        // opacity, it would keep the row drawing off screen.
        QObject::connect(motion_, &kit::AnimationController::completed, row_, [this] { stop(); });
        motion_->forward();
    }

    // At rest at once: the row shows another client now, or the entrance is over.
    void stop() {
        if (!motion_)
            return;
        // The signals are cut first, so no late value reaches the effect that is about to go.
        // Deletion is deferred because this can run inside the controller's own completed signal.
        motion_->disconnect();
        motion_->deleteLater();
        motion_ = nullptr;
        // Qt deletes the effect when it is replaced, so nothing else has to free it.
        row_->setGraphicsEffect(nullptr);
    }

    bool isPlaying() const { return motion_ != nullptr; }

private:
    QWidget* row_;
    kit::AnimationController* motion_ = nullptr;
};

// A desktop row; rebound to other clients as the list scrolls.
class ClienteRow : public RowCard {
public:
    // Builds the cells once, for a fixed set of columns and one density; bind then fills them for
    // each client. A change of columns or density therefore needs new rows, not a rebind.
    ClienteRow(const QStringList& columns, bool compact, const RowActions& actions)
        : RowCard({.row = nullptr,
                   .padding = QMargins(
                       ClientiScreen::kPaddingX,
                       compact ? ClientiScreen::kCompactPaddingY : ClientiScreen::kPaddingY,
                       ClientiScreen::kPaddingX,
                       compact ? ClientiScreen::kCompactPaddingY : ClientiScreen::kPaddingY)}) {
        // The row's own spacing is zero because the gaps are added as cells, one after each
        // column, which also sets the last column apart from the buttons.
        std::vector<Node> cells{spacing(0)};
        for (const QString& column : columns) {
            QWidget* cell = nullptr;
            if (column == u"identita") {
                name_ = tableCellText(kTableCellSize, QFont::Medium);
                piva_ = tableCellText(kSubSize, QFont::Normal, 1, listMuted);
                cell =
                    Row{spacing(10),
                        Align(Qt::AlignTop, new LucideGlyph(kIdentityIcon, kIconSize, listMuted)),
                        Flex(1, Column{spacing(2), name_, piva_})}
                        .build();
            } else if (column == u"indirizzo") {
                // The pointer stays null when the column is not shown, and bind tests it before
                // writing.
                cell = indirizzo_ = tableCellText(kTableCellSize, QFont::Normal, 2);
            } else {
                // Any key other than the first two lands here, which holds as long as the columns
                // come from the defaults or from _colonneVisibili, where unknown keys are dropped.
                cell = contatti_ = tableCellText(kTableCellSize, QFont::Normal, 2);
            }
            cells.push_back(Flex(1, Align(Qt::AlignVCenter, cell)));
            cells.push_back(Gap(ClientiScreen::kColumnGap));
        }
        // Kept in a member because bind hides it for clients with no email. Like the other
        // buttons, it reads cliente_ when pressed, so after a rebind it acts on the client now
        // shown.
        mail_ = iconButton(kMailIcon, QStringLiteral("Invia mail"),
                           [this, actions] { actions.mail(cliente_); });
        for (VIconButton* button : {iconButton(kOpenIcon, QStringLiteral("Apri riepilogo completo"),
                                               [this, actions] { actions.open(cliente_); }),
                                    mail_,
                                    iconButton(kEditIcon, QStringLiteral("Modifica"),
                                               [this, actions] { actions.edit(cliente_); }),
                                    iconButton(
                                        kDeleteIcon, QStringLiteral("Elimina"),
                                        [this, actions] { actions.remove(cliente_); }, true)})
            cells.push_back(Align(Qt::AlignVCenter, button));
        // With no columns there is no flexible cell, so a spacer after the buttons takes the spare
        // width.
        if (columns.isEmpty())
            cells.push_back(Spacer());
        Row(cells).applyTo(content());
        setOnTap([this, actions] { actions.open(cliente_); });
    }

    // Shows another client, or fresh data of the same one, in the existing widgets. A pending
    // entrance starts the fade; otherwise a fade under way is stopped only if the row changes
    // client, so refreshed data of the same client does not cut it short.
    void bind(const Cliente& cliente, bool entering) {
        if (entering)
            entrance_.play();
        else if (cliente.id() != cliente_.id())
            entrance_.stop();
        // Set after the comparison above, which needs the id of the client shown until now.
        cliente_ = cliente;
        // name_ and piva_ are made together, so one test covers both.
        if (name_) {
            name_->setText(cliente.nome());
            const std::optional<QString> piva = cliente.piva();
            piva_->setText(piva.value_or(QString()));
            piva_->setVisible(piva.has_value());
        }
        if (indirizzo_)
            indirizzo_->setText(
                orDash(joined(cliente, {"via", "citta", "provincia"}, QStringLiteral(", "))));
        if (contatti_)
            contatti_->setText(
                orDash(joined(cliente, {"telefono", "email"}, QStringLiteral(" · "))));
        mail_->setVisible(cliente.email().has_value());
        setAccessibleName(cliente.nome());
    }

    bool isEntering() const { return entrance_.isPlaying(); }

private:
    Cliente cliente_;
    Entrance entrance_{this};
    ToneText* name_ = nullptr;
    ToneText* piva_ = nullptr;
    ToneText* indirizzo_ = nullptr;
    ToneText* contatti_ = nullptr;
    VIconButton* mail_ = nullptr;
};

// A line of the phone card: an icon and its text.
QWidget* _line(char32_t icon, const QString& text) {
    // An empty text gives null instead of an icon standing alone.
    if (text.isEmpty())
        return nullptr;
    auto* label = tableCellText(13, QFont::Normal, 2, listMuted);
    label->setText(text);
    return Row{spacing(8), Align(Qt::AlignTop, new LucideGlyph(icon, kLineIcon, listMuted)),
               Flex(1, label)}
        .build();
}

// The card of a client on a phone.
class ClientePhoneCard : public RowCard {
public:
    // Made for a single client: the lambdas hold their own copy of it, and there is no bind. The
    // phone builder accordingly offers no rebind and makes a new card for each row.
    ClientePhoneCard(const Cliente& cliente, const RowActions& actions)
        : RowCard({.row = nullptr, .padding = QMargins(14, 12, 14, 12)}) {
        auto* name = tableCellText(15, QFont::Bold, 2);
        name->setText(cliente.nome());
        ToneText* piva = nullptr;
        // Without a VAT number the pointer stays null and no label is made; the desktop row, which
        // is reused, hides its label instead.
        if (const std::optional<QString> value = cliente.piva()) {
            piva = tableCellText(kSubSize, QFont::Normal, 1, listMuted);
            piva->setText(QStringLiteral("P.IVA ") + *value);
        }
        std::vector<Node> buttons{spacing(4), Spacer()};
        if (cliente.email())
            buttons.push_back(iconButton(kMailIcon, QStringLiteral("Invia mail"),
                                         [actions, cliente] { actions.mail(cliente); }));
        buttons.push_back(iconButton(kEditIcon, QStringLiteral("Modifica"),
                                     [actions, cliente] { actions.edit(cliente); }));
        buttons.push_back(iconButton(
            kDeleteIcon, QStringLiteral("Elimina"), [actions, cliente] { actions.remove(cliente); },
            true));
        Column{spacing(10),
               Row{spacing(12),
                   Align(Qt::AlignTop, new VAvatar(_iniziali(cliente.nome()),
                                                   {.size = ClientiScreen::kAvatarSize})),
                   Flex(1, Column{spacing(2), name, piva}),
                   Align(Qt::AlignVCenter, new LucideGlyph(kCardIcon, kPhoneIcon, listMuted))},
               _line(kAddressIcon, _indirizzoCompleto(cliente)),
               _line(kPhoneLineIcon, cliente.telefono().value_or(QString())),
               _line(kMailIcon, cliente.email().value_or(QString())),
               Row(buttons)}
            .applyTo(content());
        setOnTap([actions, cliente] { actions.open(cliente); });
        setAccessibleName(cliente.nome());
    }

    void enter() { entrance_.play(); }

private:
    Entrance entrance_{this};
};

}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that the rows' lambdas keep a type local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
// Makes the rows of the list as the page shows them now.
class ClientiScreen::Rows {
public:
    explicit Rows(ClientiScreen* page) : page_(page) {}

    // Returns the recipe for the rows in the current layout. Phone cards and desktop rows are
    // different classes, so a switch between them needs a new builder; the cast in rebind relies
    // on that.
    kit::RowBuilder builder(bool phone) {
        RowActions actions{
            .open = [page = page_](const Cliente& c) { page->_apriDettaglio(c); },
            .mail = [page = page_](const Cliente& c) { page->mailTo(c); },
            .edit = [page = page_](const Cliente& c) { page->_apriForm(c); },
            .remove = [page = page_](const Cliente& c) { page->_elimina(c); },
        };
        if (phone)
            return {.build = [this, actions](int row) -> QWidget* {
                auto* card = new ClientePhoneCard(at(row), actions);
                if (page_->takeEntering(row))
                    card->enter();
                return card;
            }};
        // Columns and density are copied here, so a later change of preference shows only after
        // setRows is called with a new builder, as applyPrefs does. The clients themselves are
        // read from the page at each build or bind.
        const QStringList columns = page_->columns_;
        const bool compact = page_->compact_;
        return {.build = [this, actions, columns, compact](int row) -> QWidget* {
                    auto* widget = new ClienteRow(columns, compact, actions);
                    widget->bind(at(row), page_->takeEntering(row));
                    return widget;
                },
                .rebind =
                    [this](QWidget* widget, int row) {
                        // Asking takeEntering also clears the mark, so scrolling back to the
                        // client does not play its fade again.
                        static_cast<ClienteRow*>(widget)->bind(at(row), page_->takeEntering(row));
                    }};
    }

private:
    // With filtered_ holding {2, 5}, row 1 is clienti_[5]. The row must be below filtered_.size();
    // nothing is checked here.
    const Cliente& at(int row) const { return page_->clienti_[page_->filtered_[row]]; }
    ClientiScreen* page_;
};
#pragma GCC diagnostic pop

// The known columns with their labels, in one place: the customise button offers them and
// _colonneVisibili checks the preferences against them.
const std::vector<std::pair<QString, QString>>& _colonneClienti() {
    static const std::vector<std::pair<QString, QString>> columns{
        {QStringLiteral("identita"), QStringLiteral("Identità e P.IVA")},
        {QStringLiteral("indirizzo"), QStringLiteral("Indirizzo")},
        {QStringLiteral("contatti"), QStringLiteral("Contatti")},
    };
    return columns;
}

// The result follows the order of the preferences, not that of the known columns. Absent fields
// mean the defaults, while a list that is present but empty means no columns at all.
QStringList _colonneVisibili(const std::optional<QStringList>& fields) {
    QStringList visible;
    for (const QString& key : fields.value_or(kDefaultColumns)) {
        for (const auto& [known, label] : _colonneClienti()) {
            if (key == known)
                visible << key;
        }
    }
    return visible;
}

namespace {

// The searchable texts of a client, lower-cased, apart by a character no search holds, added
// to the texts of the clients before it: one UTF-8 block for the whole list, not a string per
// client, holds them in half the bytes and one allocation.
void addHaystack(const Cliente& cliente, QByteArray& haystacks, std::vector<qsizetype>& ends) {
    // The separator keeps a search from matching across the end of one field and the start of the
    // next.
    haystacks += (cliente.nome() + QChar(0x1) + cliente.s("codice_fiscale_piva") + QChar(0x1) +
                  cliente.s("email") + QChar(0x1) + cliente.s("telefono"))
                     .toLower()
                     .toUtf8();
    // Each entry is the end of that client's slice, and the slice starts where the one before
    // ended. A name "Bianchi", no tax code or email and the telephone "02" take 7 + 3 + 2 = 12
    // bytes; if the next client takes 10, ends holds {12, 22}.
    ends.push_back(haystacks.size());
}

void indexHaystacks(const std::vector<Cliente>& clienti, QByteArray& haystacks,
                    std::vector<qsizetype>& ends) {
    haystacks.clear();
    ends.clear();
    ends.reserve(clienti.size());
    for (const Cliente& cliente : clienti) addHaystack(cliente, haystacks, ends);
    // Gives back the spare capacity left by the appends, since the block is kept as long as the
    // list is.
    haystacks.squeeze();
}

// Returns the positions of the matching clients in ascending order, so the order of the service is
// kept. The query is lower-cased like the haystacks; an empty or blank one matches everybody.
std::vector<int> filterBy(const QByteArray& haystacks, const std::vector<qsizetype>& ends,
                          const QString& search) {
    // A text contains another exactly when its UTF-8 bytes contain the other's.
    const QByteArray query = search.trimmed().toLower().toUtf8();
    std::vector<int> positions;
    positions.reserve(ends.size());
    qsizetype start = 0;
    for (int i = 0; i < int(ends.size()); ++i) {
        const qsizetype end = ends[std::size_t(i)];
        if (query.isEmpty() ||
            QByteArrayView(haystacks.constData() + start, end - start).contains(query))
            positions.push_back(i);
        // Must run for clients that do not match as well, or the next slice would start too early.
        start = end;
    }
    return positions;
}

}  // namespace

// The same search without the page's state: the index is built for this call and then dropped,
// whereas refilter keeps its own between searches.
std::vector<int> _filtra(const std::vector<Cliente>& clienti, const QString& search) {
    QByteArray haystacks;
    std::vector<qsizetype> ends;
    indexHaystacks(clienti, haystacks, ends);
    return filterBy(haystacks, ends, search);
}

// Takes the first two letters or digits of the name, not the first of each word: "Rossi & Figli"
// gives "RO" and "& Co" gives "CO". Only ASCII letters and digits and the range U+00C0 to U+00FF
// count; a name with none of them gives "?".
QString _iniziali(const QString& nome) {
    QString kept;
    for (const QChar c : nome) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            (u >= 0x00C0 && u <= 0x00FF))
            kept += c;
        if (kept.size() == 2)
            break;
    }
    return kept.isEmpty() ? QStringLiteral("?") : kept.toUpper();
}

ClientiScreen::ClientiScreen(QWidget* parent)
    : QWidget(parent), columns_(kDefaultColumns), title_(defaultTitle()) {
    rows_ = new Rows(this);
    // Must exist before showList, because building or refreshing the rows asks it which layout to
    // use.
    phone_ = new PhoneObserver(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool phone) {
        if (list_)
            list_->setRows(rows_->builder(phone), int(filtered_.size()));
    });
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    showList();
}

ClientiScreen::~ClientiScreen() {
    // Rows is a plain class with no Qt parent, so the page has to delete it.
    delete rows_;
}

void ClientiScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The provider scope is looked up when the page is shown. If none is found the flag stays
    // false and the next show tries again; once found, later shows do not watch a second time.
    if (watchingPrefs_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    watchingPrefs_ = true;
    followList();
    prefs_ =
        container->watch(moduleUiProvider(QStringLiteral("clienti")), [this] { applyPrefs(); });
    // The watch reports changes, so the value already there is applied by hand.
    applyPrefs();
}

// While the preferences load or fail, the defaults hold.
void ClientiScreen::applyPrefs() {
    const std::optional<ModuleUi> ui = prefs_.read().value();
    columns_ = _colonneVisibili(ui ? ui->fields : std::nullopt);
    compact_ = ui && ui->compact();
    title_ = ui && ui->title && !ui->title->isEmpty() ? *ui->title : defaultTitle();
    // Only the list carries the custom title. While a summary or form is open its scaffold keeps
    // the default one, and showList picks up title_ on the way back.
    if (viewKey_.isEmpty() && scaffold_)
        scaffold_->setTitle(title_);
    // Both columns and density are fixed when a row is made, so the rows are made anew even if
    // only the title changed.
    if (list_)
        list_->setRows(rows_->builder(phone_->isPhone()), int(filtered_.size()));
}

void ClientiScreen::replaceScaffold(ModuleScaffold* next) {
    if (scaffold_) {
        scaffold_->hide();
        // Deferred because the call often comes from inside the old scaffold, such as a row tap or
        // the back button, and that widget, with the client it passed by reference, must last
        // until the handler returns.
        scaffold_->deleteLater();
    }
    scaffold_ = next;
    layout()->addWidget(scaffold_);
}

void ClientiScreen::showList() {
    viewKey_.clear();
    view_ = nullptr;
    // Cleared so that buildList makes a new list; the old one goes with the scaffold being
    // replaced.
    list_ = nullptr;
    ModuleLabels labels;
    for (const auto& [key, label] : _colonneClienti()) labels.insert(key, label);
    auto* nuovo = new VButton({.onPressed = [this] { _apriForm(std::nullopt); },
                               .label = QStringLiteral("Nuovo cliente"),
                               .icon = kNewIcon,
                               .variant = VVariant::primary});
    StatusViewParams<ClientiElenco> params{
        .builder = [this](const ClientiElenco& elenco) { return buildList(elenco.clienti); },
        .onRetry = [this] { kit::ProviderScope::of(this).invalidate(clientiProvider); },
        .isEmpty =
            [this](const ClientiElenco& elenco) {
                // Emptiness is judged on the filtered clients, so a search without matches shows
                // the empty state too. The build that follows finds the filter already done.
                refilter(elenco.clienti);
                return filtered_.empty();
            }};
    setEmptyTexts(params);
    body_ = new StatusView<ClientiElenco>(std::move(params));
    // Hands the new body the value already known, so coming back from a summary does not wait for
    // the next change of the list.
    followList();
    replaceScaffold(new ModuleScaffold(
        {.title = title_,
         .description = pageDescription(),
         .actions = {new ModuleCustomizeButton(QStringLiteral("clienti"), labels), nuovo},
         .onSearch = [this](const QString& text) { setSearch(text); },
         .searchHint = QStringLiteral("Cerca clienti..."),
         .child = body_}));
    // The search outlives the list view, so its text is put back in the new box. If that reports a
    // change, setSearch returns at once because the text is the same.
    if (!search_.isEmpty() && scaffold_->searchBox())
        scaffold_->searchBox()->setText(search_);
}

// Compares the sizes and the first records only, so the cost does not grow with the list. Two
// empty lists are equal, and front() is not reached for them.
bool ClientiElenco::operator==(const ClientiElenco& other) const {
    if (clienti.size() != other.clienti.size())
        return false;
    return clienti.empty() || clienti.front().sameRecord(other.clienti.front());
}

// The shared list, watched from the first time the page finds its scope.
void ClientiScreen::followList() {
    // Subscribes once and is its own callback; later calls go straight to passing on the current
    // value. Without a scope it returns, and showEvent calls it again.
    if (!clientiSub_.active()) {
        kit::ProviderContainer* container = kit::ProviderScope::find(this);
        if (!container)
            return;
        clientiSub_ = container->watch(clientiProvider, [this] { followList(); });
    }
    // The subscription stays active while a summary or form is open, when there is no body to
    // update.
    if (!body_)
        return;
    const kit::AsyncValue<std::vector<Cliente>> value = clientiSub_.read();
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<ClientiElenco> data;
    if (const auto clienti = value.value())
        data = ClientiElenco{*clienti};
    body_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

// Works on a copy of the current parameters so that the builder and the other callbacks are kept
// and only the wording changes.
void ClientiScreen::applyEmptyTexts() {
    StatusViewParams<ClientiElenco> params = body_->params();
    setEmptyTexts(params);
    body_->setParams(std::move(params));
}

void ClientiScreen::setEmptyTexts(StatusViewParams<ClientiElenco>& params) const {
    // Blanks alone still count as a search for the wording.
    if (search_.isEmpty()) {
        params.emptyTitle = QStringLiteral("Nessun cliente ancora");
        params.emptySubtitle = QStringLiteral(
            "Crea il primo cliente per iniziare a collegarlo a preventivi e commesse.");
    } else {
        params.emptyTitle = QStringLiteral("Nessun cliente trovato");
        params.emptySubtitle = QStringLiteral("Nessun cliente combacia con la ricerca.");
    }
}

void ClientiScreen::setSearch(const QString& text) {
    // search_ holds the text as typed; trimming and lower-casing happen in filterBy.
    if (text == search_)
        return;
    search_ = text;
    // Also before the first list: the list that comes may be empty for this search, and its
    // empty state must say so.
    if (body_ && viewKey_.isEmpty())
        applyEmptyTexts();
}

// Brings clienti_, the haystacks, filtered_ and entering_ in line with the given list and the
// current search. It is called from both the empty check and the build, so it must be cheap when
// nothing has changed.
void ClientiScreen::refilter(const std::vector<Cliente>& clienti) {
    // An empty list never counts as the same one, so front() is only called on lists with a
    // record; working it out again costs next to nothing.
    const bool sameList = !clienti.empty() && !clienti_.empty() &&
                          clienti.size() == clienti_.size() &&
                          clienti.front().sameRecord(clienti_.front());
    // Asked again for the same list and search (the empty check, then the build).
    if (filteredFor_ && *filteredFor_ == search_ && sameList)
        return;
    filteredFor_ = search_;
    // Who was listed, to tell the clients that join the rows now.
    std::vector<char> listed(clienti_.size(), 0);
    // Indexed by position in the old clienti_, so it must be filled before filtered_ and clienti_
    // are replaced below.
    for (int position : filtered_) listed[std::size_t(position)] = 1;
    // The haystacks are made once per list the service sent, not once per key typed.
    if (!sameList) {
        // The first list enters with the page; a later one marks by id who was listed.
        const bool first = !indexed_ && clienti_.empty();
        // Positions mean nothing across two lists, so the clients listed until now are carried
        // over by id. This must be read before clienti_ is overwritten.
        std::unordered_set<qint64> before;
        for (std::size_t i = 0; i < clienti_.size(); ++i) {
            if (listed[i])
                before.insert(clienti_[i].id());
        }
        // Goes back to false on an empty list, so the first clients after it appear without a
        // fade, like the first list of all.
        indexed_ = !clienti.empty();
        clienti_ = clienti;
        indexHaystacks(clienti_, haystacks_, haystackEnds_);
        // The list before and its texts are let go only now, after the answer's own release.
        kit::releaseFreedMemorySoon();
        listed.assign(clienti.size(), 0);
        for (std::size_t i = 0; i < clienti.size(); ++i)
            listed[i] = first || before.count(clienti[i].id()) ? 1 : 0;
    }
    filtered_ = filterBy(haystacks_, haystackEnds_, search_);
    entering_.assign(clienti_.size(), 0);
    // Marks the clients shown now that were not shown before. If a search had kept positions 0 and
    // 2 of three and is then cleared, listed is {1, 0, 1} and only position 1 gets the mark.
    for (int position : filtered_)
        entering_[std::size_t(position)] = listed[std::size_t(position)] ? 0 : 1;
}

// Reads and clears the mark of one row, so each entrance is played at most once. A row out of
// range counts as not entering.
bool ClientiScreen::takeEntering(int row) {
    if (row < 0 || row >= int(filtered_.size()))
        return false;
    char& entering = entering_[std::size_t(filtered_[std::size_t(row)])];
    const bool play = entering != 0;
    entering = 0;
    return play;
}

QWidget* ClientiScreen::buildList(const std::vector<Cliente>& clienti) {
    // Returns early when the empty check has just done the work, but keeps this method correct if
    // called without it.
    refilter(clienti);
    const int count = int(filtered_.size());
    // Counts the filtered clients, not the whole list: 3 matches out of 40 read as 3.
    auto* footer = new ToneText(countPhrase(count, QStringLiteral("%1 cliente totale."),
                                            QStringLiteral("%1 clienti totali.")),
                                {.pixelSize = kFooterSize, .colour = listMuted});
    if (list_) {
        // Updated in place: the scroll position survives a search or a fresh list.
        list_->setFooter(footer);
        list_->reset(count);
        // Only the rows on show now enter; the others are met later by scrolling.
        std::fill(entering_.begin(), entering_.end(), 0);
        // The list already sits in its card, so the same parent is returned instead of a new card.
        return list_->parentWidget();
    }
    list_ = new kit::LazyList;
    list_->setObjectName(QStringLiteral("clienti-list"));
    list_->setSpacing(kRowGap);
    list_->setFooter(footer);
    list_->setRows(rows_->builder(phone_->isPhone()), count);
    return new ContentCard(list_, QMargins(12, 12, 12, 12));
}

// Copies of the clients on the list, in row order; empty while a summary or form is open, even
// though filtered_ still holds the last result.
std::vector<Cliente> ClientiScreen::listed() const {
    std::vector<Cliente> shown;
    if (!list_)
        return shown;
    for (int position : filtered_) shown.push_back(clienti_[std::size_t(position)]);
    return shown;
}

ClienteFormView* ClientiScreen::form() const {
    // Null when the list or a summary is showing, since the cast fails for any other view.
    return qobject_cast<ClienteFormView*>(view_.data());
}

ClienteDetailView* ClientiScreen::detail() const {
    return qobject_cast<ClienteDetailView*>(view_.data());
}

void ClientiScreen::showView(const QString& key, QWidget* view) {
    // Both go with the old scaffold. Clearing them first keeps a change of list, preferences or
    // layout from reaching widgets waiting to be deleted.
    body_ = nullptr;
    list_ = nullptr;
    viewKey_ = key;
    view_ = view;
    replaceScaffold(new ModuleScaffold({.title = defaultTitle(), .child = view}));
}

void ClientiScreen::_apriDettaglio(const Cliente& cliente) {
    // The update time is part of the key, so a record saved with a new one replaces the open
    // summary, while asking again for the very same record does nothing.
    const QString key = QStringLiteral("det-") + QString::number(cliente.id()) + QLatin1Char('-') +
                        cliente.s("updated_at");
    if (key == viewKey_)
        return;
    showView(key, new ClienteDetailView({.cliente = cliente,
                                         .onBack = [this] { chiudiVista(); },
                                         .onEdit =
                                             [this, cliente] {
                                                 _apriForm(cliente);
                                             }}));
}

void ClientiScreen::_apriForm(const std::optional<Cliente>& cliente) {
    // Here the key is the id alone, or "null" for a new client: asking again for the form already
    // open leaves it, and what was typed in it, untouched.
    const QString key = QStringLiteral("form-") +
                        (cliente ? QString::number(cliente->id()) : QStringLiteral("null"));
    if (key == viewKey_)
        return;
    showView(key, new ClienteFormView({.cliente = cliente,
                                       .onClose =
                                           [this, cliente] {
                                               // An existing client goes back to its summary, a new
                                               // one to the list.
                                               if (cliente)
                                                   _apriDettaglio(*cliente);
                                               else
                                                   chiudiVista();
                                           },
                                       .onSaved =
                                           [this](const Cliente& saved) {
                                               _apriDettaglio(saved);
                                           }}));
}

void ClientiScreen::chiudiVista() {
    showList();
}

void ClientiScreen::mailTo(const Cliente& cliente) {
    // Without a router nothing happens. The mail buttons are shown only for clients with an email,
    // so the empty fallback is not met from there.
    if (kit::Router* router = kit::Router::of(this))
        router->go(_mailLink(cliente.email().value_or(QString())));
}

// Takes the client by value because the coroutine goes on after the row that passed its reference
// may have been rebound or destroyed.
QCoro::Task<> ClientiScreen::_elimina(Cliente cliente) {
    // The page may be closed while the request runs, so the toasts after the wait are shown only
    // if it still exists.
    const QPointer<ClientiScreen> self(this);
    // Fetched before the wait, since the scope is looked up from the page, which may be gone
    // afterwards.
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const auto api = container.read(anagraficheApiProvider);
    try {
        QCoro::Task<> request = api->eliminaCliente(cliente.id());
        co_await std::move(request);
    } catch (const std::exception& error) {
        if (self)
            toast(self, apiMessage(error, deleteFallback()), {.error = true});
        // A failed delete leaves the shared list alone; it is not fetched again.
        co_return;
    }
    if (self)
        toast(self, QStringLiteral("Cliente eliminato."));
    // Done even when the page has gone, because the list is shared. The deleted row disappears
    // when the new list arrives through followList, not before.
    container.invalidate(clientiProvider);
}

}  // namespace vellutara
