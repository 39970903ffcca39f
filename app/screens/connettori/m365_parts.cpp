/*
 * Builds the connector section and its parts around watched providers. On its first show
 * AppConnectorSection watches the app's configuration, and the answer picks the view: hidden while
 * loading, the guide when it is unset or failed, the accounts once it is set. The guide passes the
 * codes through its save callback to saveApp, which invalidates the configuration and so brings
 * the accounts view. Linking and unlinking do not edit the rows either: they invalidate the
 * account list, and fillRows rebuilds from what comes back. The coroutines hold a QPointer to
 * their widget, since it may be gone when the awaited call returns.
 */
#include "screens/connettori/m365_parts.h"

#include "controls/accessible_role.h"
#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/lucide_icon.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "screens/connettori/open_url.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kCloudTextSize = 14;
constexpr int kDiscSide = 36;
constexpr char32_t kRemoveIcon = lucide::kTrash2;

// A function of the tokens rather than a fixed colour, so the colour is worked out from the theme
// in force when it is asked for.
QColor cloudMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor cloudForeground(const VTokens& tokens) {
    return tokens.foreground;
}

ToneText* mutedText(const QString& text, double size = kCloudTextSize) {
    return new ToneText(text, {.pixelSize = size, .colour = cloudMuted});
}

ToneText* strongText(const QString& text, QFont::Weight weight, double size = kCloudTextSize) {
    return new ToneText(text, {.pixelSize = size, .weight = weight, .colour = cloudForeground});
}

// The hairline between an account and its mail split.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The border colour is looked up at paint time, so a repaint is enough to follow a theme
        // change.
        painter.fillRect(rect(), VThemeX::v(this).border);
    }
};

// The muted disc that holds an account's icon.
class IconDisc : public QWidget {
public:
    // The fixed side makes the ellipse drawn below a circle; the 18 pixel icon takes half of the
    // 36 pixel disc.
    explicit IconDisc(char32_t icon) : icon_(icon) {
        setFixedSize(kDiscSide, kDiscSide);
        setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VTokens& tokens = VThemeX::v(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.muted);
        painter.drawEllipse(QRectF(rect()));
        paintLucide(painter, QRectF(rect()), icon_, 18, tokens.foreground);
    }

private:
    char32_t icon_;
};

}  // namespace

// ---- Link ---------------------------------------------------------------------------------

Link::Link(QString label, QString address, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), address_(std::move(address)) {
    // The surface paints the label and takes the tap, while Link keeps the text and the address.
    // Both callbacks capture this, so the surface must not outlive the Link that holds it in its
    // layout.
    surface_ = new Hoverable(
        {.builder =
             [this](QPainter& painter, Hoverable& surface, bool hovered, bool) {
                 const VTokens& tokens = VThemeX::v(&surface);
                 QFont font = interFont(kCloudTextSize, hovered ? QFont::Medium : QFont::Normal);
                 font.setUnderline(true);
                 painter.setFont(font);
                 const QColor ink = tone::link(tokens);
                 painter.setPen(hovered ? withOpacity(ink, 0.8) : ink);
                 painter.drawText(surface.rect(), Qt::AlignLeft | Qt::AlignVCenter, label_);
             },
         .onTap =
             [this] {
                 if (!openUrl(address_)) {
                     toast(this,
                           QStringLiteral("Impossibile aprire il link: ") + kOpenUrlFailure +
                               QLatin1Char('.'),
                           {.error = true});
                 }
             }});
    surface_->setAccessibleName(label_);
    // Measured in the medium weight used on hover, not the normal one, so the heavier text has
    // room and the link keeps its size when the pointer enters. The 2 extra pixels are slack
    // around the measured text.
    QFont font = interFont(kCloudTextSize, QFont::Medium);
    const QFontMetrics metrics(font);
    surface_->setFixedSize(metrics.horizontalAdvance(label_) + 2, metrics.height() + 2);
    Row{surface_}.applyTo(this);
}

bool Link::isHovered() const {
    return surface_->isHovered();
}

// ---- Code ---------------------------------------------------------------------------------

Code::Code(const QString& text, QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(text);
    // Plain text keeps Qt from reading a value that looks like markup as rich text, so the user
    // copies exactly what was passed in.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font(monospaceFamily());
    font.setPixelSize(12);
    label_->setFont(font);
    label_->setAccessibleName(text);
    // The label draws its own text, so its palette has to be set again when the tokens change; the
    // fill needs no such hook because paintEvent reads the tokens itself. The lambda captures the
    // label, not the Code widget.
    followTokens(label_, [label = label_](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        label->setPalette(palette);
    });
    Column{padding(10, 8), label_}.applyTo(this);
}

QString Code::text() const {
    return label_->text();
}

void Code::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VThemeX::v(this).muted);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- Guide steps --------------------------------------------------------------------------

QWidget* guideStep(const QString& text, const QString& code) {
    // An empty code puts a null child in the column instead of an empty muted block.
    return Column{spacing(8), mutedText(text), code.isEmpty() ? nullptr : new Code(code)}.build();
}

QWidget* guideLinkStep(const QString& before, Link* link, const QString& after) {
    auto* line = new QWidget;
    // Word by word, so the sentence after the link wraps as running text does.
    auto* flow = new WrapLayout(line, 0, 2);
    // Splits at spaces and gives each word its space back, except the last. "Vai su " becomes "Vai
    // " and "su ", and the empty part after the final space is dropped. A text that begins with a
    // space, as the one after a link does, first yields a widget holding just that space, which
    // keeps the link apart from the next word.
    const auto words = [flow](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(' '));
        for (qsizetype index = 0; index < parts.size(); ++index) {
            const QString word =
                parts[index] + (index + 1 < parts.size() ? QStringLiteral(" ") : QString());
            if (word.isEmpty())
                continue;
            flow->addWidget(new ToneText(
                word,
                {.pixelSize = kCloudTextSize, .colour = cloudMuted, .wrap = QTextOption::NoWrap}));
        }
    };
    words(before);
    flow->addWidget(link);
    words(after);
    // The sentence is spread over many small widgets, so the line carries it whole for assistive
    // technology.
    line->setAccessibleName(before + link->label() + after);
    return line;
}

// ---- MailSplit ----------------------------------------------------------------------------

MailSplit::MailSplit(qint64 accountId, QWidget* parent) : QWidget(parent), accountId_(accountId) {
    // The switch starts off and without a handler; refresh attaches one once the stored value has
    // been read.
    setObjectName(QStringLiteral("mail-split"));
    switch_ = new VSwitch({.value = false});
    switch_->setAccessibleName(QStringLiteral("Dividi in \"In evidenza\" / \"Altra\""));
    Row{spacing(12),
        Flex(1, Align(Qt::AlignVCenter,
                      Column{spacing(2),
                             strongText(QStringLiteral("Dividi in \"In evidenza\" / \"Altra\""),
                                        QFont::Medium),
                             mutedText(QStringLiteral("Come in Outlook: separa la Posta arrivata "
                                                      "in due schede invece di una lista unica."),
                                       text_size::kSmall)})),
        Align(Qt::AlignVCenter, switch_)}
        .applyTo(this);
}

MailSplit::~MailSplit() = default;

// The subscription waits for the first show because the provider scope is looked up from this
// widget, which may not yet have its place in the page during construction. An active subscription
// is kept on later shows; with no scope found, the next show tries again.
void MailSplit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (value_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    value_ = container->watch(mailSplitProvider(accountId_), [this] { refresh(); });
    // The watch callback covers later changes; this call shows the state as it stands now.
    refresh();
}

// Runs on every change of the watched value and sets both the position of the switch and whether
// it has a handler. While loading, the handler is removed, so a toggle cannot start a store
// against a value still being read.
void MailSplit::refresh() {
    const kit::AsyncValue<bool>& state = value_.read();
    // A failed read shows off, as does a value not read yet.
    switch_->setValue(!state.hasError() && state.value().value_or(false));
    if (state.isLoading())
        switch_->setOnChanged(nullptr);
    else
        switch_->setOnChanged([this](bool focused) { store(focused); });
}

// Sends the new position and, on success, invalidates the provider, so the switch is set again
// from the stored value through refresh. A failure is caught here and reported in a toast.
QCoro::Task<> MailSplit::store(bool focused) {
    // The row can be rebuilt while the request is under way, which destroys this widget; after the
    // await the code goes through self and does nothing when it is null.
    const QPointer<MailSplit> self(this);
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    try {
        QCoro::Task<> request =
            container.read(canaliApiProvider)->setMailSplit(accountId_, focused);
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile salvare la preferenza."), {.error = true});
        co_return;
    }
    if (self)
        kit::ProviderScope::of(self).invalidate(mailSplitProvider(accountId_));
}

// ---- AccountRow ---------------------------------------------------------------------------

QString AccountRow::emailOf(const Rec& account) {
    // An account without a config object gives an empty e-mail, not an error; titleOf then returns
    // an empty title too if the label is also empty.
    const std::optional<Rec> config = account.o("config");
    return config ? config->s("email") : QString();
}

QString AccountRow::titleOf(const Rec& account) {
    const QString label = account.s("label");
    return label.isEmpty() ? emailOf(account) : label;
}

AccountRow::AccountRow(char32_t icon, const Rec& account, std::function<void()> onRemove,
                       MailSplit* mailSplit, QWidget* parent)
    : QWidget(parent), title_(titleOf(account)), mailSplit_(mailSplit) {
    setObjectName(QStringLiteral("account"));
    setAccessibleRole(this, QAccessible::ListItem);
    setAccessibleName(title_);
    const QString status = account.s("status");
    // Only the status "attivo" gets the filled badge, with the text "collegato"; another status
    // appears word for word in the VBadge.
    badgeFilled_ = status == u"attivo";
    badgeText_ = badgeFilled_ ? QStringLiteral("collegato") : status;
    QWidget* badge = badgeFilled_ ? static_cast<QWidget*>(new VBadgeUi(badgeText_))
                                  : new VBadge({.label = badgeText_});
    badge->setObjectName(QStringLiteral("stato"));
    remove_ = new VIconButton({.icon = kRemoveIcon,
                               .onPressed = std::move(onRemove),
                               .tooltip = QStringLiteral("Scollega account"),
                               .size = 30,
                               .iconSize = 16,
                               .color = cloudForeground});
    auto* name = new ToneText(title_, {.pixelSize = kCloudTextSize,
                                       .weight = QFont::Medium,
                                       .maxLines = 1,
                                       .colour = cloudForeground});
    name->setObjectName(QStringLiteral("nome"));
    auto* email = new ToneText(
        emailOf(account), {.pixelSize = text_size::kCaption, .maxLines = 1, .colour = cloudMuted});
    email->setObjectName(QStringLiteral("email"));
    // Without a mail split the last two children are null, so the row ends after its first line. A
    // given split is placed in this layout, and mailSplit_ merely points at it.
    Column{padding(12, 10), spacing(10),
           Row{spacing(12), Align(Qt::AlignVCenter, new IconDisc(icon)),
               Flex(1, Align(Qt::AlignVCenter, Column{spacing(2), name, email})),
               Align(Qt::AlignVCenter, badge), Align(Qt::AlignVCenter, remove_)},
           mailSplit ? new Hairline : nullptr, mailSplit}
        .applyTo(this);
}

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeX::v(this).border, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole stroke inside
    // the widget; drawn on the bare rect, its outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- SetupGuide ---------------------------------------------------------------------------

SetupGuide::SetupGuide(SetupGuideOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("setup-guide"));
    // The controllers are children of the guide, not of the fields, so they exist before the form
    // does and canSave can read them at that point.
    clientId_ = new VTextController(QString(), this);
    secret_ = new VTextController(QString(), this);

    std::vector<Node> steps{spacing(8)};
    int number = 0;
    for (QWidget* step : options_.steps) {
        ++number;
        auto* index = mutedText(QString::number(number) + QLatin1Char('.'));
        // A fixed width for the number lines up the step texts, whatever the number.
        index->setFixedWidth(22);
        steps.push_back(Named(QStringLiteral("passo"),
                              Row{spacing(6), Align(Qt::AlignTop, index), Flex(1, step)}));
    }

    auto* tail = new QWidget;
    // An empty column whose layout is kept in tail_: it holds the button first and the form
    // afterwards, so showForm can swap them without touching the steps.
    Keep(tail_, Column{}).applyTo(tail);
    auto* content = Column{spacing(14), mutedText(options_.subtitle),
                           Named(QStringLiteral("passi"), Column(steps)), tail}
                        .build();
    auto* section =
        new VSection({.title = options_.title, .child = content, .padding = kSectionPadding});
    Column{section}.applyTo(this);

    openForm_ = new VButton({.onPressed = [this] { showForm(); },
                             .label = QStringLiteral("Ho i due codici, incollali"),
                             .size = VSize::sm});
    tail_->addWidget(openForm_, 0, Qt::AlignLeft);
}

SetupGuide::~SetupGuide() = default;

// One way: the button gives place to the form, and formShown_ keeps a second call from building
// another. openForm_ is cleared because discardItems has taken its button out of the tail.
void SetupGuide::showForm() {
    if (formShown_)
        return;
    formShown_ = true;
    kit::discardItems(tail_);
    openForm_ = nullptr;
    idField_ = new VTextField({.controller = clientId_,
                               .placeholder = options_.firstPlaceholder,
                               .onChanged = [this](const QString&) {
                                   refresh();
                               }});
    // Hidden: the secret stays out of the assistant's sight and is never shown again.
    secretField_ = new VTextField(
        {.controller = secret_, .obscure = true, .onChanged = [this](const QString&) {
             refresh();
         }});
    save_ = new VButton({.label = QStringLiteral("Salva e continua"), .size = VSize::sm});
    auto* form = Column{spacing(12), new LField(options_.firstLabel, idField_),
                        new LField(options_.secondLabel, secretField_), Align(Qt::AlignLeft, save_)}
                     .build();
    form->setObjectName(QStringLiteral("codici"));
    form->setMaximumWidth(kFormWidth);
    tail_->addWidget(form);
    // Both controllers are empty unless something has set them, so this normally leaves the save
    // button without a handler until the user has typed both codes.
    refresh();
}

// Texts are trimmed before the test, so a field holding just spaces counts as empty. The same
// trimming is applied to the values sent, and saving_ blocks a second save while one is running.
bool SetupGuide::canSave() const {
    return !saving_ && !clientId_->text().trimmed().isEmpty() &&
           !secret_->text().trimmed().isEmpty();
}

// Called on every keystroke and at both ends of a save. The button gets its handler only while
// canSave holds; before the form is shown there is no button, and the call does nothing.
void SetupGuide::refresh() {
    if (!save_)
        return;
    save_->setLoading(saving_);
    save_->setOnPressed(canSave() ? std::function<void()>([this] { saveCodes(); }) : nullptr);
}

// Runs the save callback with the trimmed codes. Success leads the section to replace this guide,
// since saveApp invalidates the configuration; failure keeps the form and its texts for another
// try.
QCoro::Task<> SetupGuide::saveCodes() {
    if (!canSave())
        co_return;
    const QPointer<SetupGuide> self(this);
    // Set before refresh, so the button shows loading and loses its handler before the request
    // starts.
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    try {
        QCoro::Task<> saving =
            options_.save(clientId_->text().trimmed(), secret_->text().trimmed());
        co_await std::move(saving);
        tellSaveEnded(inFlight, options_.successText);
    } catch (const std::exception&) {
        if (self) {
            toast(self, QStringLiteral("Client ID o Secret non validi, controlla e riprova."),
                  {.error = true});
        }
    }
    // The guide may have been replaced during the save; its members can be written again only if
    // it still exists.
    if (!self)
        co_return;
    saving_ = false;
    refresh();
}

// ---- AppConnectorSection ------------------------------------------------------------------

AppConnectorSection::AppConnectorSection(AppConnectorTable table, QWidget* parent)
    : QWidget(parent), table_(std::move(table)) {
    setObjectName(QStringLiteral("connettore-") + connectorSegment(table_.app));
    auto* host = this;
    // The body starts empty, and body_ keeps its layout; showView fills it once the configuration
    // is known.
    Keep(body_, Column{}).applyTo(host);
}

AppConnectorSection::~AppConnectorSection() = default;

QList<AccountRow*> AppConnectorSection::rows() const {
    return findChildren<AccountRow*>();
}

// Subscribes on the first show, when the widget can be found inside a provider scope. The section
// also shows and hides itself through showView, so the check on config_ keeps those later shows
// from subscribing again.
void AppConnectorSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!config_.active())
        subscribe();
}

void AppConnectorSection::subscribe() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    config_ = container->watch(appConfigProvider(table_.app), [this] { update(); });
    // Applies the current state at once, without waiting for a first change.
    update();
}

// Loading is tested first, so the guide does not flash up before the answer is known. A failed
// read and a missing value are treated like "not registered" and lead to the guide.
void AppConnectorSection::update() {
    const kit::AsyncValue<bool>& config = config_.read();
    if (config.isLoading())
        showView(View::hidden);
    else if (!config.hasError() && config.value().value_or(false))
        showView(View::accounts);
    else
        showView(View::guide);
}

void AppConnectorSection::showView(View view) {
    // A repeated guide or accounts view keeps its widgets, and with them the codes being typed.
    // Hidden must pass even when unchanged: view_ starts as hidden while the widget itself is
    // visible, and setVisible below has yet to run.
    if (view == view_ && view != View::hidden)
        return;
    const View before = view_;
    view_ = view;
    // Hidden, the section takes no room and no spacing in the page's column; it stays
    // subscribed, so the answer brings it back.
    setVisible(view != View::hidden);
    if (view == View::hidden || view == before)
        return;
    // The pointers refer to widgets inside the discarded content, so they are cleared with it.
    // shownAccounts_ is reset too: otherwise fillRows could find the same list as before and leave
    // the new, empty rows column unfilled. This also runs on the way back from hidden, since the
    // view before is then hidden.
    kit::discardItems(body_);
    guide_ = nullptr;
    connect_ = nullptr;
    rows_ = nullptr;
    shownAccounts_.reset();
    // Ends the watch on the accounts; the guide does not need it, and the accounts view opens a
    // new one below.
    accounts_.close();
    if (view == View::guide) {
        const QString base = kit::ProviderScope::of(this).read(canaliApiProvider)->serviceBaseUrl();
        // The callback returns the task of saveApp, so an exception thrown there surfaces in the
        // guide's saveCodes, which reports it. The steps are built now, with the base URL just
        // read.
        guide_ = new SetupGuide({.title = table_.guideTitle,
                                 .subtitle = table_.guideSubtitle,
                                 .steps = table_.steps(base),
                                 .firstLabel = table_.firstLabel,
                                 .secondLabel = table_.secondLabel,
                                 .firstPlaceholder = table_.firstPlaceholder,
                                 .successText = table_.savedText,
                                 .save = [this](QString clientId, QString clientSecret) {
                                     return saveApp(clientId, clientSecret);
                                 }});
        body_->addWidget(guide_);
        return;
    }
    // buildAccounts must come first, because it sets rows_, which fillRows fills. The call to
    // fillRows after the watch shows a list that is already there.
    body_->addWidget(buildAccounts());
    accounts_ =
        kit::ProviderScope::of(this).watch(appAccountsProvider(table_.app), [this] { fillRows(); });
    fillRows();
}

QWidget* AppConnectorSection::buildAccounts() {
    auto* title =
        Row{spacing(10),
            Align(Qt::AlignVCenter, new LucideGlyph(table_.titleIcon, 18, cloudForeground)),
            Flex(1, Align(Qt::AlignVCenter,
                          strongText(table_.title, QFont::DemiBold, VSection::kTitleSize)))}
            .build();
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("account"));
    // Keeps the layout of the inner column in rows_, so the rows can be replaced while the title,
    // the text and the button stay.
    Keep(rows_, Column{spacing(10)}).applyTo(rows);
    connect_ = new VButton({.label = table_.connectLabel, .size = VSize::sm});
    // Gives the new button its handler, or its loading state if a link request from an earlier
    // accounts view is still running.
    refreshConnect();
    auto* content =
        Column{spacing(14), mutedText(table_.accountsText), rows, Align(Qt::AlignLeft, connect_)}
            .build();
    return new VSection({.header = title, .child = content, .padding = kSectionPadding});
}

// Compares the new list with the shown one as JSON and rebuilds the rows only when they differ.
// During polling most reads may bring the same list; keeping the rows then also keeps their mail
// split switches and subscriptions.
void AppConnectorSection::fillRows() {
    if (!rows_)
        return;
    const kit::AsyncValue<std::vector<Rec>> state = accounts_.read();
    const std::optional<std::vector<Rec>>& accounts = state.value();
    // Before the first list there are no rows; a failed re-read keeps the last one.
    Json shown = Json::array();
    if (accounts) {
        for (const Rec& account : *accounts) shown.push_back(account.json());
    }
    // After a reset shownAccounts_ holds no value and equals no list, so the first pass goes on
    // even when the list is empty.
    if (shownAccounts_ == shown)
        return;
    shownAccounts_ = shown;
    kit::discardItems(rows_);
    if (!accounts)
        return;
    for (const Rec& account : *accounts) {
        // The id is copied into the callback, so the button does not depend on the list, which the
        // next read may replace.
        const qint64 id = account.i("id");
        MailSplit* split = table_.mailSplit ? new MailSplit(id) : nullptr;
        rows_->addWidget(new AccountRow(
            table_.rowIcon, account, [this, id] { unlink(id); }, split));
    }
}

// Puts busy_ on the button: loading and no handler while a request runs, the connect action
// otherwise.
void AppConnectorSection::refreshConnect() {
    if (!connect_)
        return;
    connect_->setLoading(busy_);
    connect_->setOnPressed(busy_ ? nullptr : std::function<void()>([this] { connectAccount(); }));
}

// Asks the service for the sign-in address, opens it in the browser and starts polling, since the
// new account can only be seen by reading the list again.
QCoro::Task<> AppConnectorSection::connectAccount() {
    if (busy_)
        co_return;
    const QPointer<AppConnectorSection> self(this);
    busy_ = true;
    refreshConnect();
    const auto api = kit::ProviderScope::of(this).read(canaliApiProvider);
    // Stays empty when the request throws, so the failure is reported below, after the check that
    // the section still exists.
    std::optional<QString> address;
    try {
        QCoro::Task<QString> request = api->collega(table_.app);
        address = co_await std::move(request);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!address) {
        toast(this,
              QStringLiteral("Impossibile avviare il collegamento. Controlla Client ID/Secret."),
              {.error = true});
    } else if (!openUrl(*address)) {
        // Nobody can give consent in a browser that never opened: say so, and do not poll.
        toast(this,
              QStringLiteral("Impossibile avviare il collegamento: ") + kOpenUrlFailure +
                  QLatin1Char('.'),
              {.error = true});
    } else {
        toast(this, QStringLiteral(
                        "Completa l'accesso nel browser: gli account si aggiornano qui da soli."));
        startPolling();
    }
    // Reached by success and both failures. The button works again while polling goes on, so a
    // further account can be linked without waiting.
    busy_ = false;
    refreshConnect();
}

// Stops a running poll and sets the count back to 0, so a second link gets its full run instead of
// the rest of the first.
void AppConnectorSection::startPolling() {
    poll_.stop();
    polls_ = 0;
    poll_.start(kPollIntervalMs, [this] { tick(); });
}

// Invalidates the list before checking the count, so the last tick reads too. Ticks 1 to 40 start
// the timer again; tick 41 exceeds kPollLimit and does not, which makes 41 reads at 3 s, about 123
// s.
void AppConnectorSection::tick() {
    kit::ProviderScope::of(this).invalidate(appAccountsProvider(table_.app));
    ++polls_;
    if (polls_ > kPollLimit)
        return;
    poll_.start(kPollIntervalMs, [this] { tick(); });
}

// Asks the service to drop the account. The row is not removed here: it goes when the invalidated
// list comes back without the account, and on failure it simply stays.
QCoro::Task<> AppConnectorSection::unlink(qint64 accountId) {
    const QPointer<AppConnectorSection> self(this);
    const auto api = kit::ProviderScope::of(this).read(canaliApiProvider);
    try {
        QCoro::Task<> request = api->scollega(table_.app, accountId);
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile scollegare l'account."), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(this, QStringLiteral("Account scollegato."));
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    container.invalidate(appAccountsProvider(table_.app));
    // The pointer is optional in the table; when set, the provider of the first account's id is
    // read again, as the unlinked account may have been that one.
    if (table_.firstAccountId)
        container.invalidate(*table_.firstAccountId);
}

// Catches nothing on purpose of its caller: a refused pair of codes passes to saveCodes, which
// shows the message. The strings are taken by value, so the coroutine holds its own copies across
// the await.
QCoro::Task<> AppConnectorSection::saveApp(QString clientId, QString clientSecret) {
    const QPointer<AppConnectorSection> self(this);
    const auto api = kit::ProviderScope::of(this).read(canaliApiProvider);
    QCoro::Task<> request = api->salvaApp(table_.app, clientId, clientSecret);
    co_await std::move(request);
    // Reading the configuration again is what moves the section from the guide to the accounts,
    // through update; after a failure this line is not reached and the guide stays.
    if (self)
        kit::ProviderScope::of(self).invalidate(appConfigProvider(table_.app));
}

}  // namespace vellutara
