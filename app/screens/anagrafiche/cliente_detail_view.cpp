/*
 * Builds the summary of one client from the record in its options: a bar, two blocks of data and
 * the linked sites. The constructor lays everything out with empty lists; the first show that
 * finds a provider container subscribes to the extra addresses and the sites, and later changes
 * refill the chips or the cards. Adding or removing an address sends a request and, on success,
 * invalidates the address provider instead of touching the chips, so the new list comes back
 * through the subscription. The picker and the mail button share mailTo_, and both go when it
 * becomes empty.
 */
#include "screens/anagrafiche/cliente_detail_view.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/page_scroll.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_selectable.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/anagrafiche_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/url_encoding.h"
#include "widgets/cliente_email_picker.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QPainter>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr double kLabelSize = 12.0;
constexpr double kValueSize = 14.0;
constexpr double kChipIcon = 12.0;

// A function of the tokens rather than a fixed colour, so the same tone can be worked out again
// for whichever theme is passed in.
QColor detailMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* detailText(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                     std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size, .weight = weight, .colour = std::move(colour)});
}

// A value the user may select and copy, in the foreground of the theme it stands in.
class SelectableText : public QLabel {
public:
    SelectableText(const QString& value, double size, QFont::Weight weight) {
        // Plain text is set before the value: by default a QLabel guesses the format, and a value
        // that looks like markup would be rendered instead of shown as typed.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(interFont(size, weight));
        setText(value);
        VSelectable::attach(this);
        VThemeScope::watch(this, [this] { recolour(); });
    }

protected:
    // The label is made without a parent, so the theme it stands in may be known only once it is
    // in the tree; colouring again here, before the base class handles the show, catches that.
    void showEvent(QShowEvent* event) override {
        recolour();
        QLabel::showEvent(event);
    }

private:
    void recolour() {
        // Works on a copy of the current palette and changes one role, WindowText, which QLabel
        // draws its text with; the other roles stay as they were.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, VThemeScope::of(this).foreground);
        setPalette(palette);
    }
};

// A label, and under it the value (selectable, with a copy button when asked) or the text
// for a missing one.
QWidget* _kv(QWidget* context, const QString& label, const std::optional<QString>& value,
             bool copy = false, const QString& vuoto = QStringLiteral("—")) {
    QWidget* shown = nullptr;
    // An absent value and an empty string are treated alike: both show the text in vuoto and get
    // no copy button, even when copy is true.
    if (value && !value->isEmpty()) {
        auto* valueText = new SelectableText(*value, kValueSize, QFont::Medium);
        VIconButton* copier = nullptr;
        if (copy) {
            // The button's handler runs long after this function has returned, so it holds its own
            // copy of the value and a guarded pointer to the context. The clipboard is filled in
            // any case; the toast is skipped if the context is gone.
            const QPointer<QWidget> where(context);
            copier = new VIconButton({.icon = ClienteDetailView::kCopyIcon,
                                      .onPressed =
                                          [where, copied = *value] {
                                              QApplication::clipboard()->setText(copied);
                                              if (where)
                                                  toast(where, QStringLiteral("Copiato."));
                                          },
                                      .tooltip = QStringLiteral("Copia"),
                                      .size = 26,
                                      .iconSize = 14});
        }
        // Without a copy button copier stays null and is handed to the row as it is, the same way
        // optional children such as the note are left out elsewhere in this view.
        shown = Row{spacing(6), Flex(1, valueText), Align(Qt::AlignVCenter, copier)}.build();
    } else {
        shown = detailText(vuoto, kValueSize, QFont::Normal, detailMuted);
    }
    QWidget* row =
        Column{spacing(3), detailText(label, kLabelSize, QFont::Normal, detailMuted), shown}
            .build();
    row->setAccessibleName(label);
    return row;
}

// The title takes the stretch of the header, which pushes the optional action to the far end. The
// title also serves as the accessible name of the whole card.
QWidget* section(const QString& title, QWidget* child, QWidget* action = nullptr) {
    QWidget* header =
        Row{spacing(8), Flex(1, detailText(title, VSection::kTitleSize, QFont::DemiBold)),
            Align(Qt::AlignVCenter, action)}
            .build();
    auto* card = new VSection({.header = header, .child = child, .padding = kSectionPadding});
    card->setAccessibleName(title);
    return card;
}

// One extra address as a pill with its remove glyph.
class EmailChip : public QWidget {
public:
    EmailChip(const QString& address, std::function<void()> onRemove) {
        remove_ = new VIconButton({.icon = lucide::kX,
                                   .onPressed = std::move(onRemove),
                                   .tooltip = QStringLiteral("Rimuovi"),
                                   .size = 20,
                                   .iconSize = kChipIcon,
                                   .color = detailMuted});
        label_ = detailText(address, ClienteDetailView::kChipTextSize);
        label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        Row{padding(10, 3, 4, 3), spacing(4), Align(Qt::AlignVCenter, label_),
            Align(Qt::AlignVCenter, remove_)}
            .applyTo(this);
        setAccessibleName(address);
    }
    VIconButton* remover() const { return remove_; }
    // Read back from the label, so there is no second copy of the address that could differ from
    // what is shown.
    QString address() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the box is drawn half a pixel inside the
        // widget to keep the whole stroke visible. Half the height as radius gives the round ends:
        // a chip 26 high has a box 25 high and a radius of 12.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(tokens.muted);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    VIconButton* remove_;
    ToneText* label_;
};

// A linked building site; it only shows.
class SiteCard : public QWidget {
public:
    explicit SiteCard(const Cantiere& cantiere) {
        setFixedWidth(ClienteDetailView::kSiteCardWidth);
        QStringList where;
        // Street first, then town, each only if present: "Via Roma 1" and "Milano" give "Via Roma
        // 1, Milano", and the town alone gives "Milano". With neither, the second line is left out
        // altogether.
        for (const char* key : {"via", "citta"}) {
            if (const std::optional<QString> part = cantiere.n(key))
                where << *part;
        }
        name_ = new ToneText(cantiere.s("nome"),
                             {.pixelSize = 14, .weight = QFont::DemiBold, .maxLines = 1});
        auto* icon = new LucideGlyph(ClienteDetailView::kSiteIcon, 16, detailMuted);
        QWidget* texts = Column{spacing(2), name_,
                                where.isEmpty() ? nullptr
                                                : detailText(where.join(QStringLiteral(", ")), 12,
                                                             QFont::Normal, detailMuted)}
                             .build();
        Row{padding(12, 10), spacing(10), Align(Qt::AlignTop, icon), Flex(1, texts)}.applyTo(this);
        // The whole name is given here because the label above is held to one line.
        setAccessibleName(cantiere.s("nome"));
    }
    QString name() const { return name_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    ToneText* name_;
};

// Empties a flow; what it held leaves the tree at once (a chip may still be answering its
// own tap, so it is deleted later).
void emptyFlow(QLayout* layout) {
    // takeAt(0) hands over the first item and moves the rest up, so the loop ends when the layout
    // returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Leaving the parent now matters beyond the looks: chipRemovers, chipTexts and
            // siteNames walk the host's children, and a widget merely waiting for deletion would
            // still be counted among the new ones.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The item is only the layout's wrapper, owned by the caller after takeAt; deleting it
        // does not delete the widget, which deleteLater takes care of.
        delete item;
    }
}

// The address of a client as the service sent it or as the list holds it.
template <class Record>
QString indirizzoDi(const Record& record) {
    // The town part is gathered first and joined with blanks, then put after the street with a
    // comma. Street "Via Roma 1", cap "20100", citta "Milano" and provincia "MI" give "Via Roma 1,
    // 20100 Milano (MI)"; without a street the result is "20100 Milano (MI)", with no stray comma.
    QStringList luogo;
    for (const char* key : {"cap", "citta"}) {
        if (const std::optional<QString> part = record.n(key))
            luogo << *part;
    }
    if (const std::optional<QString> provincia = record.n("provincia"))
        luogo << QLatin1Char('(') + *provincia + QLatin1Char(')');
    QStringList parts;
    if (const std::optional<QString> via = record.n("via"))
        parts << *via;
    if (!luogo.isEmpty())
        parts << luogo.join(QLatin1Char(' '));
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString _indirizzoCompleto(const Rec& record) {
    return indirizzoDi(record);
}

QString _indirizzoCompleto(const CompactRec& record) {
    return indirizzoDi(record);
}

// Encoding keeps a character such as & or + in an address from being read as part of the query
// syntax.
QString _mailLink(const QString& recipients) {
    return QStringLiteral("/mail?to=") + kit::percentEncoded(recipients);
}

QString ClienteDetailView::noCodeWarning() {
    return QStringLiteral(
        "Senza codice destinatario né PEC la fattura parte con il codice 0000000 e finisce nel "
        "cassetto fiscale del cliente.");
}

ClienteDetailView::ClienteDetailView(ClienteDetailOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Both members must be set before the blocks are built: buildBar hands mailTo_ to the picker,
    // and fatturazioneBlock hands addText_ to the field and reads it through refreshAdd.
    mailTo_ = options_.cliente.email().value_or(QString());
    addText_ = new VTextController(QString(), this);
    buildBar();

    left_ = anagraficaBlock();
    right_ = fatturazioneBlock();
    auto* blocksHost = new QWidget;
    blocks_ = new QBoxLayout(QBoxLayout::LeftToRight, blocksHost);
    blocks_->setContentsMargins(0, 0, 0, 0);
    blocks_->setSpacing(kBlockGap);
    blocks_->addWidget(left_, 1, Qt::AlignTop);
    blocks_->addWidget(right_, 1, Qt::AlignTop);

    // Only the empty host is made here. fillSites puts the cards in, and again after each change,
    // so the section around it is never rebuilt.
    sites_ = new QWidget;
    new WrapLayout(sites_, kSiteGap, kSiteGap);
    QWidget* content = Column{spacing(kBlockGap), blocksHost,
                              section(QStringLiteral("Commesse collegate"), sites_), Spacer()}
                           .build();
    Column{spacing(12), bar_, Flex(1, pageScroll(content))}.applyTo(this);
    // Nothing is watched yet, so both fills show their "none" texts; watchLists fills them again
    // once it has subscribed.
    fillChips();
    fillSites();
    placeBlocks();
}

ClienteDetailView::~ClienteDetailView() = default;

void ClienteDetailView::buildBar() {
    QList<QWidget*> actions;
    picker_ = new ClienteEmailPicker(
        {.clienteId = options_.cliente.id(), .email = options_.cliente.email(), .value = mailTo_});
    picker_->setOnChanged([this](const QString& value) { setMailTo(value); });
    // The handler reads mailTo_ when pressed, so it follows the picker's latest choice rather than
    // the address the view opened with. Without a router above the view the press does nothing.
    mail_ = new VButton({.onPressed =
                             [this] {
                                 if (kit::Router* router = kit::Router::of(this))
                                     router->go(_mailLink(mailTo_));
                             },
                         .label = QStringLiteral("Invia mail"),
                         .icon = kMailIcon,
                         .variant = VVariant::outline});
    actions << picker_ << mail_;
    actions << new VButton({.onPressed =
                                [this] {
                                    if (options_.onEdit)
                                        options_.onEdit();
                                },
                            .label = QStringLiteral("Modifica"),
                            .icon = kEditIcon,
                            .variant = VVariant::primary,
                            // Small, so on a phone it gives the bar's room to the title.
                            .size = VSize::sm});
    bar_ = new PanelBar({.title = options_.cliente.nome(),
                         .actions = actions,
                         .onBack =
                             [this] {
                                 if (options_.onBack)
                                     options_.onBack();
                             },
                         .backLabel = QStringLiteral("Clienti")});
    // Called with the value it already holds for its effect on the bar: a client without an
    // address loses the picker and the mail button at once. It must come after both have been
    // made.
    setMailTo(mailTo_);
}

void ClienteDetailView::setMailTo(const QString& value) {
    mailTo_ = value;
    // Without recipients both go, until the view is made again.
    if (mailTo_.isEmpty()) {
        // The change may be coming from the picker itself, so it is deleted later, not in the
        // middle of its own callback. The pointers are cleared straight away, so picker() and
        // mailButton() return null before the widgets are really gone.
        if (picker_)
            picker_->deleteLater();
        if (mail_)
            mail_->deleteLater();
        picker_ = nullptr;
        mail_ = nullptr;
        return;
    }
    // Writes the stored text back, so that the picker and the mail button work from the same
    // recipients.
    if (picker_)
        picker_->setValue(mailTo_);
}

QWidget* ClienteDetailView::anagraficaBlock() {
    const Cliente& c = options_.cliente;
    const QString indirizzo = _indirizzoCompleto(c);
    QWidget* anagrafica =
        Column{spacing(12),
               _kv(this, QStringLiteral("Codice fiscale / P.IVA"), c.piva(), true),
               _kv(this, QStringLiteral("Telefono"), c.telefono(), true),
               _kv(this, QStringLiteral("Email"), c.email(), true),
               _kv(this, QStringLiteral("Indirizzo"),
                   indirizzo.isEmpty() ? std::nullopt : std::optional<QString>(indirizzo)),
               _kv(this, QStringLiteral("Paese"), c.paese())}
            .build();
    QWidget* note = nullptr;
    // A client without a note gets no card at all, unlike the rows above, which keep their label
    // and show a dash.
    if (const std::optional<QString> text = c.note())
        note =
            section(QStringLiteral("Note"), new SelectableText(*text, kValueSize, QFont::Normal));
    return Column{spacing(kBlockGap), section(QStringLiteral("Anagrafica"), anagrafica), note}
        .build();
}

QWidget* ClienteDetailView::fatturazioneBlock() {
    const Cliente& c = options_.cliente;
    // Either one is enough to do without the warning: a client with a PEC but no recipient code
    // does not see it.
    const bool senzaCodici = !c.n("sdi_pec") && !c.n("sdi_codice");
    auto* modifica = new VButton({.onPressed =
                                      [this] {
                                          if (options_.onEdit)
                                              options_.onEdit();
                                      },
                                  .label = QStringLiteral("Modifica"),
                                  .variant = VVariant::ghost,
                                  .size = VSize::sm});
    QWidget* fatturazione =
        Column{
            spacing(12),
            _kv(this, QStringLiteral("PEC"), c.n("sdi_pec"), true, QStringLiteral("Non indicata")),
            _kv(this, QStringLiteral("Codice destinatario (SDI)"), c.n("sdi_codice"), true,
                QStringLiteral("Non indicato")),
            senzaCodici ? detailText(noCodeWarning(), 12, QFont::Normal, detailMuted) : nullptr}
            .build();

    chips_ = new QWidget;
    new WrapLayout(chips_, kChipGap, kChipGap);
    // The field edits through the shared controller, which is how addReady reads the text and
    // _aggiungi clears it without going through the widget.
    addField_ = new VTextField({.controller = addText_,
                                .placeholder = addPlaceholder(),
                                .onSubmitted =
                                    [this](const QString&) {
                                        // Enter reaches this handler whatever the field holds, so
                                        // the check is made here; the button needs none, since
                                        // refreshAdd takes its handler away.
                                        if (addReady())
                                            _aggiungi();
                                    },
                                .onChanged = [this](const QString&) { refreshAdd(); },
                                .keyboardType = Qt::ImhEmailCharactersOnly,
                                .height = double(kAddFieldHeight)});
    add_ = new VButton({.label = QStringLiteral("Aggiungi"),
                        .icon = kAddIcon,
                        .variant = VVariant::outline,
                        .size = VSize::sm});
    // Gives the button its first state. It dereferences add_, so it has to follow its
    // construction.
    refreshAdd();
    QWidget* emails = Column{spacing(10), chips_,
                             Row{spacing(8), Flex(1, addField_), Align(Qt::AlignVCenter, add_)}}
                          .build();
    return Column{spacing(kBlockGap),
                  section(QStringLiteral("Fatturazione elettronica"), fatturazione, modifica),
                  section(QStringLiteral("Email aggiuntive"), emails)}
        .build();
}

// An address of blanks would go as an empty one: neither the button nor Enter sends it.
bool ClienteDetailView::addReady() const {
    return !addText_->text().trimmed().isEmpty();
}

// The button follows the field.
void ClienteDetailView::refreshAdd() {
    // An empty function stands for "cannot be pressed". The handler is set again at each change of
    // the text, so it never lags behind the field.
    add_->setOnPressed(addReady() ? std::function<void()>([this] { _aggiungi(); })
                                  : std::function<void()>());
}

void ClienteDetailView::placeBlocks() {
    // At 900 pixels the blocks stand side by side, at 899 the master data goes above the invoicing
    // data. Only the direction changes: the widgets keep their parent and their state, so this is
    // cheap enough for every resize.
    blocks_->setDirection(width() >= kTwoBlocksWidth ? QBoxLayout::LeftToRight
                                                     : QBoxLayout::TopToBottom);
}

void ClienteDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBlocks();
}

void ClienteDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Subscribing waits for the show because the container is looked up from this widget, which
    // may not be in its final tree while the constructor runs.
    watchLists();
}

void ClienteDetailView::watchLists() {
    // A view can be shown many times; the flag keeps it to one pair of subscriptions. It stays
    // false when no container is found, so the next show tries again.
    if (watching_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Set before the two fills at the end, which read the subscriptions only while it is true.
    watching_ = true;
    const qint64 id = options_.cliente.id();
    emails_ = container->watch(clienteEmailsProvider(id), [this] { fillChips(); });
    cantieri_ =
        container->watch(cantieriProvider(std::optional<qint64>(id)), [this] { fillSites(); });
    // A list the container already holds is shown now, without waiting for the next change to call
    // back.
    fillChips();
    fillSites();
}

void ClienteDetailView::fillChips() {
    emptyFlow(chips_->layout());
    // While loading or after a failure the list counts as empty.
    std::vector<Rec> emails;
    if (watching_) {
        if (const auto value = emails_.read().value())
            emails = *value;
    }
    for (const Rec& email : emails) {
        // The id is copied out because the handler outlives this loop and the local list the
        // record belongs to.
        const qint64 id = email.id();
        auto* chip = new EmailChip(email.s("email"), [this, id] { _rimuovi(id); });
        chips_->layout()->addWidget(chip);
        // On show with the list, not a turn of the event loop later.
        chip->show();
    }
    // This text is not an EmailChip, so the functions that collect chips pass over it.
    if (emails.empty())
        chips_->layout()->addWidget(
            detailText(noExtraEmails(), kChipTextSize, QFont::Normal, detailMuted));
}

void ClienteDetailView::fillSites() {
    emptyFlow(sites_->layout());
    // As with the chips, a list still loading or failed counts as empty and shows the "none" text.
    std::vector<Cantiere> cantieri;
    if (watching_) {
        if (const auto value = cantieri_.read().value())
            cantieri = *value;
    }
    for (const Cantiere& cantiere : cantieri) sites_->layout()->addWidget(new SiteCard(cantiere));
    if (cantieri.empty())
        sites_->layout()->addWidget(detailText(noSites(), 14, QFont::Normal, detailMuted));
}

QList<VIconButton*> ClienteDetailView::chipRemovers() const {
    QList<VIconButton*> removers;
    // The children also include the layout and perhaps the "none" text, which the cast filters
    // out. It is a dynamic_cast because EmailChip does not declare Q_OBJECT, which qobject_cast
    // needs. Children are listed in the order they were added, and each fill adds them in list
    // order.
    for (QObject* child : chips_->children()) {
        if (auto* chip = dynamic_cast<EmailChip*>(child))
            removers << chip->remover();
    }
    return removers;
}

QStringList ClienteDetailView::chipTexts() const {
    QStringList texts;
    for (QObject* child : chips_->children()) {
        if (auto* chip = dynamic_cast<EmailChip*>(child))
            texts << chip->address();
    }
    return texts;
}

QStringList ClienteDetailView::siteNames() const {
    QStringList names;
    for (QObject* child : sites_->children()) {
        if (auto* card = dynamic_cast<SiteCard*>(child))
            names << card->name();
    }
    return names;
}

QCoro::Task<> ClienteDetailView::_aggiungi() {
    // The view can be closed while the request is under way. After the wait its members may be
    // touched only if self is still set, so the id, the container and the api are taken
    // beforehand.
    const QPointer<ClienteDetailView> self(this);
    const qint64 id = options_.cliente.id();
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const auto api = container.read(anagraficheApiProvider);
    try {
        QCoro::Task<> request = api->aggiungiEmailCliente(id, addText_->text().trimmed());
        co_await std::move(request);
    } catch (const std::exception& error) {
        // On failure the typed address stays in the field, so the user can correct it or try
        // again.
        if (self)
            toast(self, apiMessage(error, QStringLiteral("Impossibile aggiungere l'email")),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    addText_->clear();
    // The button is updated by hand here, so that it goes off with the cleared text whether or not
    // the field reports the change.
    refreshAdd();
    // Nothing is added to the chips directly: the provider loads the list again and the
    // subscription calls fillChips.
    container.invalidate(clienteEmailsProvider(id));
}

QCoro::Task<> ClienteDetailView::_rimuovi(qint64 emailId) {
    const QPointer<ClienteDetailView> self(this);
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const auto api = container.read(anagraficheApiProvider);
    // Two ids are in play: emailId names the address to delete, while this one names the client
    // whose list must be loaded again. It is read before the wait, while the view is sure to
    // exist.
    const qint64 id = options_.cliente.id();
    try {
        QCoro::Task<> request = api->eliminaEmailCliente(emailId);
        co_await std::move(request);
    } catch (const std::exception&) {
        // Not reported: the chip stays where it is.
        co_return;
    }
    if (self)
        container.invalidate(clienteEmailsProvider(id));
}

}  // namespace vellutara
