/*
 * Builds the form for writing one email and drives it from loading the mailboxes to handing the
 * finished message to the mail API. The constructor makes the widgets over shared text
 * controllers, and the first show starts init(), which fetches the accounts, picks the first one
 * and loads its signature. What is visible or pressable follows from a few fields (the chosen
 * account, the open copy rows, the sending flag), so code that changes them calls refresh()
 * afterwards. Network work runs in coroutines that can outlive the widget, so each checks a
 * QPointer after waiting and before touching members. The assistant reads the form through
 * assistantState() and writes to it through fill(), but sending starts only from the send button.
 */
#include "widgets/mail_composer.h"

#include "controls/html_parts.h"
#include "controls/lucide_icon.h"
#include "controls/mail_paper.h"
#include "controls/readable_text_access.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "widgets/cliente_email_picker.h"
#include "widgets/recipient_input.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

// A rounded surface in the card colour with a hairline border.
class Panel final : public QWidget {
public:
    // A tinted panel uses the muted colour at 35% opacity, so whatever lies behind it shows
    // through.
    explicit Panel(double radius, bool tinted = false) : radius_(radius), tinted_(tinted) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the centre of the 1 px border on pixel centres. On the bare
        // rect, half of the stroke would fall outside the widget and be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.fillPath(path, tinted_ ? withOpacity(tokens.muted, 0.35) : tokens.card);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.drawPath(path);
    }

private:
    double radius_;
    bool tinted_;
};

// The body's area: a press anywhere in it, below the text too, puts the focus in the body.
class BodyArea final : public QWidget {
public:
    // The focus node is borrowed: the composer owns it and must keep it alive as long as this
    // area.
    explicit BodyArea(VFocusNode* focus) : focus_(focus) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        focus_->requestFocus();
        // Accepting the press ends it here, so it does not travel on to the parent widgets.
        event->accept();
    }

private:
    VFocusNode* focus_;
};

// One attachment's name on a pill tinted with the brand colour.
class Chip final : public QWidget {
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kHeight = 26;
    static constexpr int kIconSize = 13;
    static constexpr int kGap = 6;

    // The full label goes into the tooltip and the accessible name because the painted text may be
    // cut. The font is set before the width is measured, since the measurement reads font().
    explicit Chip(const QString& label) : label_(label) {
        setAccessibleName(label);
        setToolTip(label);
        setFixedHeight(kHeight);
        setFont(interFont(text_size::kCaption, QFont::Medium));
        // Rounded up, because a width even a fraction too small would make the label elide when it
        // has room.
        const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(label_)));
        // A label 100 px wide gives 2 * 10 + 13 + 6 + 100 = 139 px. A long one stops at the
        // maximum, and paintEvent() then elides it.
        setFixedWidth(
            std::min(MailComposer::kChipMaxWidth, 2 * kPaddingX + kIconSize + kGap + text));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // A radius of half the height makes the ends full semicircles: 13 at the fixed height of
        // 26.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(pill, withOpacity(tokens.primary, 0.10));
        const QFontMetricsF metrics(font());
        const QRectF iconBox(kPaddingX, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        paintLucide(painter, iconBox, lucide::kPaperclip, kIconSize, tone::link(tokens));
        painter.setPen(tone::link(tokens));
        painter.setFont(font());
        // The text starts at 10 + 13 + 6 = 29 and leaves 10 on the right, so a chip 139 px wide
        // has exactly the 100 px its label measured. Changing a padding here means changing the
        // constructor's sum as well.
        const double x = kPaddingX + kIconSize + kGap;
        painter.drawText(QRectF(x, 0, width() - x - kPaddingX, height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         kit::elidedLine(metrics, label_, Qt::ElideRight, width() - x - kPaddingX));
    }

private:
    QString label_;
};

// A row that opens and closes by its height, the content held at the top so that it slides
// in from there. Hidden once closed, so a closed row takes no room and no focus.
class SizeReveal final : public QWidget {
public:
    // Takes over the content as its child and starts closed. The animation must exist before the
    // first follow(), because the height is computed from its value.
    explicit SizeReveal(QWidget* content)
        : content_(content),
          motion_(new kit::AnimationController(MailComposer::kRowMotionMs, this)) {
        content_->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again. It still appears only
        // when this row does.
        content_->show();
        motion_->setCurve(QEasingCurve::OutCubic);
        connect(motion_, &kit::AnimationController::valueChanged, this, [this] { follow(); });
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        follow();
    }

    bool isOpen() const { return open_; }
    void setOpen(bool open) {
        // MailComposer::refresh() calls this on every pass with a value that is usually unchanged.
        // Without this return each pass would set the animation going again.
        if (open == open_)
            return;
        open_ = open;
        if (open)
            motion_->forward();
        else
            motion_->reverse();
        // Makes an opening row visible at once instead of waiting for the first animation tick.
        follow();
    }

    // The natural height scaled by the eased progress: content 40 px high at a curved value of 0.5
    // gives 20.
    QSize sizeHint() const override {
        const QSize full = content_->sizeHint();
        return {full.width(), int(std::lround(full.height() * motion_->curvedValue()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Brings height, visibility and content position in line with the animation. A closing row has
    // open_ false already but stays visible until the value reaches 0, otherwise it would vanish
    // before sliding shut.
    void follow() {
        const bool shown = open_ || motion_->value() > 0.0;
        setFixedHeight(sizeHint().height());
        setVisible(shown);
        place();
    }
    // The content keeps its full height whatever the row's height is. The row clips what sticks
    // out below, so the controls are never squeezed while it moves.
    void place() { content_->setGeometry(0, 0, width(), content_->sizeHint().height()); }

    QWidget* content_;
    kit::AnimationController* motion_;
    bool open_ = false;
};

// The fixed width makes the controls of all labelled rows start at the same x. The top margin
// lowers the text, as the row aligns the label to its top edge.
QLabel* rowLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(interFont(text_size::kSmall));
    label->setFixedWidth(MailComposer::kLabelColumn);
    label->setContentsMargins(0, 9, 0, 0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Turns plain text into HTML that reads the same. The ampersand must be replaced first, or the
// ones brought in by the later replacements would be escaped again. The line break comes last, or
// its own angle brackets would be escaped.
QString escapeBody(QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return text;
}

}  // namespace

// Makes every widget once and sets the first state, without asking the network for anything. The
// initial texts are read from options_, since the parameter has already been moved from.
MailComposer::MailComposer(MailComposerOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      to_(new VTextController(options_.to, this)),
      cc_(new VTextController(QString(), this)),
      ccn_(new VTextController(QString(), this)),
      subject_(new VTextController(options_.subject, this)),
      body_(new VTextController(options_.body, this)),
      bodyFocus_(new VFocusNode(this)),
      phone_(new PhoneObserver(this)) {
    setAccessibleName(options_.title);

    close_ = new VButton({.onPressed =
                              [this] {
                                  if (options_.onBack)
                                      options_.onBack();
                              },
                          .label = QStringLiteral("Chiudi"),
                          .icon = lucide::kX,
                          .variant = VVariant::outline,
                          .size = VSize::sm});
    // Made without a handler: refresh() installs one only while canSend() holds.
    send_ = new VButton({.label = QStringLiteral("Invia"),
                         .icon = lucide::kSend,
                         .variant = VVariant::primary,
                         .size = VSize::sm});
    // Beside the account select in a narrow pane the title is cut with "…", never mid-letter.
    auto* title = new ToneText(options_.title, {.pixelSize = 15,
                                                .weight = QFont::DemiBold,
                                                .maxLines = 1,
                                                .wrap = QTextOption::NoWrap,
                                                .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    title->setObjectName(QStringLiteral("titolo"));
    title->setMinimumWidth(0);
    // Ignored makes the layout disregard the title's natural width. With the zero minimum it can
    // shrink and elide instead of pushing the buttons out of the pane.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // There are two selects, one in the header and one in a row for phones. Either one reports to
    // chooseAccount(), which sets the value on both, so they agree when the layout switches.
    const auto makeSelect = [this] {
        auto* select = new VSelect(
            {.onChanged = [this](const QVariant& value) { chooseAccount(value.toLongLong()); },
             .placeholder = QStringLiteral("Da"),
             .height = 36.0});
        return select;
    };
    headerSelect_ = makeSelect();
    headerSelect_->setMaximumWidth(kSelectMaxWidth);
    // On desktop the select has no label: it is not offered to the assistant.
    UiFieldLabel::set(headerSelect_, QString());
    phoneSelect_ = makeSelect();
    phoneSelectRow_ = row(QStringLiteral("Da"), phoneSelect_);

    // Each picker writes its choice into to_ and is kept in pickers_, through which later changes
    // of to_ come back to it. This runs only when a client id is set, so the 0 fallback is not
    // reached.
    const auto makePicker = [this] {
        auto* picker = new ClienteEmailPicker({.clienteId = options_.clienteId.value_or(0),
                                               .email = options_.clienteEmail,
                                               .value = to_->text()});
        picker->setOnChanged([this](const QString& text) { to_->setText(text); });
        pickers_ << picker;
        auto* holder = new QWidget;
        Row{picker}.applyTo(holder);
        return holder;
    };
    // The two pickers exist together or not at all, which is why refresh() tests only
    // headerPicker_ before using both.
    if (options_.clienteId) {
        headerPicker_ = makePicker();
        phonePicker_ = new QWidget;
        Row{Gap(kLabelColumn), makePicker(), Spacer()}.applyTo(phonePicker_);
    }

    // Each edit calls refresh(), because whether sending is possible depends on this text.
    toInput_ = new RecipientInput(
        {.controller = to_,
         .label = QStringLiteral("A"),
         .placeholder = QStringLiteral("email del destinatario (puoi aggiungerne altri)"),
         .onChanged = [this] {
             refresh();
         }});
    ccInput_ = new RecipientInput({.controller = cc_,
                                   .label = QStringLiteral("Cc"),
                                   .placeholder = QStringLiteral("destinatari in copia"),
                                   .onChanged = [this] {
                                       refresh();
                                   }});
    ccnInput_ = new RecipientInput({.controller = ccn_,
                                    .label = QStringLiteral("Ccn"),
                                    .placeholder = QStringLiteral("destinatari in copia nascosta"),
                                    .onChanged = [this] {
                                        refresh();
                                    }});
    // Both rows start closed and keep their text when closed again. The address controllers live
    // outside them, so hiding a row discards nothing.
    ccRow_ = new SizeReveal(row(QStringLiteral("Cc"), ccInput_));
    ccnRow_ = new SizeReveal(row(QStringLiteral("Ccn"), ccnInput_));

    // The toggles get only a label and an action here. Their icon and variant depend on the open
    // state and are set by refresh().
    ccToggle_ = new VButton({.keepLabel = true,
                             .onPressed = [this] { setShowCc(!showCc_); },
                             .label = QStringLiteral("Cc"),
                             .size = VSize::sm});
    ccnToggle_ = new VButton({.keepLabel = true,
                              .onPressed = [this] { setShowCcn(!showCcn_); },
                              .label = QStringLiteral("Ccn"),
                              .size = VSize::sm});
    bothToggle_ = new VButton({.keepLabel = true,
                               .onPressed =
                                   [this] {
                                       // Read once before the first call, because setShowCc()
                                       // changes showCc_. With only Cc open, both is false and the
                                       // two rows end up open; only with both open does a press
                                       // close them.
                                       const bool both = showCc_ && showCcn_;
                                       setShowCc(!both);
                                       setShowCcn(!both);
                                   },
                               .size = VSize::sm});
    auto* toggles = new QWidget;
    // The leading gap stands in for the label column, so the toggles line up under the fields and
    // not under the labels.
    Row{spacing(6), Gap(kLabelColumn + kRowGap), ccToggle_, ccnToggle_, bothToggle_, Spacer()}
        .applyTo(toggles);

    auto* subjectField = new VTextField({.controller = subject_});

    // There is no upper line limit, so the field can grow with its text and the scroll area around
    // it does the scrolling, which keeps the signature right after the message.
    auto* bodyField = new VTextField({.controller = body_,
                                      .placeholder = QStringLiteral("Scrivi il messaggio..."),
                                      .onChanged = [this](const QString&) { refresh(); },
                                      .focusNode = bodyFocus_,
                                      .maxLines = std::nullopt,
                                      .minLines = kBodyMinLines,
                                      .offered = false});
    bodyField->setAccessibleLabel(QStringLiteral("Testo del messaggio"));
    signatureView_ = new SafeHtmlView;
    signatureView_->setAccessibleName(QStringLiteral("Firma"));
    connect(signatureView_, &SafeHtmlView::linkActivated, this, [](const QUrl& url) {
        // The link comes from the signature's HTML, so it is checked before it is handed to the
        // system.
        if (!SafeHtmlView::isOpenableLink(url))
            return;
        try {
            platform::platformChannel<platform::UrlOpener>().openUrl(url);
        } catch (const platform::PlatformError&) {
            // Without the host's URL service there is nothing to open it with.
        }
    });
    auto* plain = new QLabel;
    // With QLabel's default format, text that looks like markup would be rendered. This label must
    // show the characters as they are.
    plain->setTextFormat(Qt::PlainText);
    plain->setWordWrap(true);
    plain->setFont(interFont(text_size::kSmall));
    setReadableTextAccess(plain);
    plain->setAccessibleName(QStringLiteral("Firma"));
    signaturePlain_ = plain;

    auto* bodyArea = new BodyArea(bodyFocus_);
    // An HTML signature brings the sender's own colours, chosen for white paper: it is shown on
    // the paper the reader draws mail on, in either theme.
    signatureView_->setOnPaper(true);
    signatureView_->viewport()->setAutoFillBackground(false);
    signatureView_->setStyleSheet(QStringLiteral("background: transparent;"));
    signaturePaper_ = new MailPaper;
    Column{padding(12, 10), signatureView_}.applyTo(signaturePaper_);
    auto* signatureCut = new ToneText(signatureCutNotice(),
                                      {.pixelSize = text_size::kCaption, .colour = tone::muted});
    signatureCut->setAccessibleName(signatureCutNotice());
    signatureCut->hide();
    signatureCut_ = signatureCut;
    // The spacer takes the height left over, so text and signature stay at the top and the empty
    // part below belongs to BodyArea, which turns a press there into focus.
    Column{padding(4, 4),   spacing(10),   bodyField, signaturePaper_,
           signaturePlain_, signatureCut_, Spacer()}
        .applyTo(bodyArea);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body and the signature wrap to the card's width; only the height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(bodyArea);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the background fill on for the widget it receives.
    // Left on, the fill would cover the card's tint.
    bodyArea->setAutoFillBackground(false);
    auto* bodyCard = new Panel(12.0, true);
    Column{padding(6, 6), Flex(1, scroll)}.applyTo(bodyCard);

    chipLine_ = new QWidget;
    auto* chipScroll = new QScrollArea;
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The line scrolls sideways under the wheel and the finger, without a bar of its own.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(Chip::kHeight + 4);
    chipScroll->setWidget(chipLine_);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipLine_->setAutoFillBackground(false);
    // Lets rebuildChips() find the scroll area from the line, so that it can hide the whole strip
    // and not just the chips in it.
    chipLine_->setProperty("scroll", QVariant::fromValue<QObject*>(chipScroll));

    auto* form = new Panel(16.0);
    // Rows for both layouts are put in the column, and refresh() shows the ones that apply. The
    // body card takes the height the other rows leave.
    Column{padding(14, 14),   spacing(kRowGap),
           options_.header,   phoneSelectRow_,
           phonePicker_,      row(QStringLiteral("A"), toInput_),
           toggles,           ccRow_,
           ccnRow_,           row(QStringLiteral("Oggetto"), subjectField),
           Flex(1, bodyCard), chipScroll}
        .applyTo(form);

    Column{spacing(10),
           Row{spacing(8), Align(Qt::AlignVCenter, close_), Flex(1, title), headerSelect_,
               headerPicker_, Align(Qt::AlignVCenter, send_)},
           Flex(1, form)}
        .applyTo(this);

    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { refresh(); });
    // Reacts to changes from any source: typing, a picker or the assistant. A choice made in one
    // picker reaches the other this way.
    connect(to_, &VTextController::changed, this, [this] {
        for (ClienteEmailPicker* picker : pickers_) picker->setValue(to_->text());
        refresh();
    });

    // These need the widgets made above, and they hide what has no content yet: the empty chip
    // strip and the signature views.
    rebuildChips();
    refreshSignature();
    refresh();
}

void MailComposer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Started on the first show, not at construction: only then does the composer stand in the
    // provider scope it asks for its mailboxes.
    if (started_)
        return;
    // Set before init() starts, so that hiding and showing the composer again does not load the
    // mailboxes twice.
    started_ = true;
    assistant_ = ScreenCtxRegistration(mailComposerContext(*this));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being held.
    init();
}

MailComposer::~MailComposer() {
    // Unregistered before the fields the context reads go.
    assistant_.reset();
    // The controllers and the body's focus node were made first, so QObject would delete them
    // first; the fields that use them must go before them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* MailComposer::row(const QString& label, QWidget* control) {
    auto* line = new QWidget;
    Row{spacing(kRowGap), Align(Qt::AlignTop, rowLabel(label)), Flex(1, control)}.applyTo(line);
    UiFieldLabel::set(line, label);
    return line;
}

void MailComposer::setReady(bool ready) {
    options_.ready = ready;
    refresh();
}

void MailComposer::setAttachmentLabels(QStringList labels) {
    options_.attachmentLabels = std::move(labels);
    rebuildChips();
}

// Text made only of spaces counts as no recipient. The sending_ test makes this false during a
// send, which is what stops a second press from sending again.
bool MailComposer::canSend() const {
    return !to_->text().trimmed().isEmpty() && account_ && !sending_ && options_.ready;
}

// Null with no account or just one, as there is nothing to choose then. Otherwise it returns the
// select shown in the current layout, by the same rule refresh() uses, so the two must change
// together.
VSelect* MailComposer::accountSelect() const {
    if (accounts_.size() < 2)
        return nullptr;
    return phone_->isPhone() ? phoneSelect_ : headerSelect_;
}

// Derives the form's visible state from the fields and stores nothing of its own, so it can be
// called at any time and repeatedly.
void MailComposer::refresh() {
    const bool phone = phone_->isPhone();
    const bool choose = accounts_.size() >= 2;
    headerSelect_->setVisible(choose && !phone);
    phoneSelectRow_->setVisible(choose && phone);
    if (headerPicker_) {
        headerPicker_->setVisible(!phone);
        phonePicker_->setVisible(phone);
    }
    // The casts hold because the constructor puts a SizeReveal in both fields.
    static_cast<SizeReveal*>(ccRow_)->setOpen(showCc_);
    static_cast<SizeReveal*>(ccnRow_)->setOpen(showCcn_);
    ccToggle_->setVariant(showCc_ ? VVariant::secondary : VVariant::outline);
    ccToggle_->setIcon(showCc_ ? lucide::kMinus : lucide::kPlus);
    ccnToggle_->setVariant(showCcn_ ? VVariant::secondary : VVariant::outline);
    ccnToggle_->setIcon(showCcn_ ? lucide::kMinus : lucide::kPlus);
    const bool both = showCc_ && showCcn_;
    bothToggle_->setVisible(!phone);
    bothToggle_->setLabel(both ? QStringLiteral("Togli entrambi") : QStringLiteral("Cc e Ccn"));
    bothToggle_->setVariant(both ? VVariant::secondary : VVariant::ghost);
    // While a send is under way the handler is empty, so the form cannot be closed from this
    // button. Afterwards it is installed again.
    close_->setOnPressed(sending_ ? std::function<void()>() : [this] {
        if (options_.onBack)
            options_.onBack();
    });
    send_->setLoading(sending_);
    send_->setOnPressed(canSend() ? std::function<void()>([this] { send(); })
                                  : std::function<void()>());
}

void MailComposer::setShowCc(bool show) {
    showCc_ = show;
    refresh();
}

void MailComposer::setShowCcn(bool show) {
    showCcn_ = show;
    refresh();
}

// Replaces all chips at once. The old layout must go before the new one is applied, because a
// QWidget accepts a layout only when it has none.
void MailComposer::rebuildChips() {
    qDeleteAll(chips_);
    chips_.clear();
    delete chipLine_->layout();
    std::vector<kit::Node> nodes;
    for (const QString& label : options_.attachmentLabels) {
        auto* chip = new Chip(label);
        chips_ << chip;
        nodes.push_back(chip);
    }
    nodes.push_back(Spacer());
    Row{spacing(6), Row(std::move(nodes))}.applyTo(chipLine_);
    if (auto* scroll = qobject_cast<QWidget*>(chipLine_->property("scroll").value<QObject*>()))
        scroll->setVisible(!options_.attachmentLabels.isEmpty());
}

// At most one of the two views is visible, and neither for an empty signature. The HTML test reads
// signature_ itself, as in outgoingBody(), so the form on screen matches the type that is sent.
void MailComposer::refreshSignature() {
    const QString shown = shrinkSignatureHtml(signature_);
    const bool html = looksLikeHtml(signature_);
    signaturePaper_->setVisible(!signature_.isEmpty() && html);
    signaturePlain_->setVisible(!signature_.isEmpty() && !html);
    // Hidden first, so the empty and plain cases leave no notice behind from an earlier HTML
    // signature.
    signatureCut_->hide();
    if (signature_.isEmpty())
        return;
    if (html) {
        // Only this view is limited to the start of the signature, and the notice says when
        // something was left out. outgoingBody() does not apply this cut.
        const HtmlStart start = htmlStart(shown);
        signatureView_->setHtml(start.html);
        signatureCut_->setVisible(start.cut);
    } else {
        auto* label = static_cast<QLabel*>(signaturePlain_);
        label->setText(shown);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, VThemeScope::of(this).foreground);
        label->setPalette(palette);
    }
}

// Loads the mailboxes and selects the first. If there is no provider scope or the request fails,
// it returns with the account unset, and canSend() stays false.
QCoro::Task<> MailComposer::init() {
    const QPointer<MailComposer> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const auto api = container->read(mailApiProvider);
    std::vector<MailAccount> accounts;
    try {
        QCoro::Task<std::vector<MailAccount>> request = api->accounts();
        accounts = co_await std::move(request);
    } catch (const std::exception&) {
        // Without mailboxes Invia stays off; the form still works.
        co_return;
    }
    // The composer may have been deleted during the wait, so this check must come before any
    // member is touched.
    if (!self)
        co_return;
    accounts_ = std::move(accounts);
    account_ = accounts_.empty() ? std::nullopt : std::optional(accounts_.front());
    QList<VSelectItem> items;
    for (const MailAccount& account : accounts_) items.append({account.id, account.displayName()});
    for (VSelect* select : {headerSelect_, phoneSelect_}) {
        select->setItems(items);
        if (account_)
            select->setValue(account_->id);
    }
    const std::optional<qint64> id = account_ ? std::optional<qint64>(account_->id) : std::nullopt;
    // The inputs get the account as well as the selects, and an empty id when there is no mailbox.
    for (RecipientInput* input : {toInput_, ccInput_, ccnInput_}) input->setAccountId(id);
    refresh();
    // Comes after refresh(), so the form can be used while the signature is still on its way.
    if (account_)
        co_await loadSignature(account_->id);
}

// Called with the value picked in either select. An id that is not among the loaded accounts is
// ignored and the current choice stays.
void MailComposer::chooseAccount(qint64 id) {
    const auto chosen = std::find_if(accounts_.begin(), accounts_.end(),
                                     [id](const MailAccount& account) { return account.id == id; });
    if (chosen == accounts_.end())
        return;
    account_ = *chosen;
    for (VSelect* select : {headerSelect_, phoneSelect_}) select->setValue(id);
    for (RecipientInput* input : {toInput_, ccInput_, ccnInput_}) input->setAccountId(id);
    refresh();
    loadSignature(id);
}

// Requests can overlap when the account changes quickly. If 3 is chosen and then 5, a late answer
// for 3 finds account_->id at 5 and is dropped, so the order of the answers does not matter.
QCoro::Task<> MailComposer::loadSignature(qint64 accountId) {
    const QPointer<MailComposer> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    QString signature;
    try {
        QCoro::Task<QString> request = container->read(mailApiProvider)->signature(accountId);
        signature = co_await std::move(request);
    } catch (const std::exception&) {
        // The signature shown stays as it was.
        co_return;
    }
    // An answer for a mailbox since left behind is dropped.
    if (!self || !account_ || account_->id != accountId)
        co_return;
    signature_ = signature;
    refreshSignature();
}

// Returns the body and its type. With an HTML signature the typed text is escaped and the whole is
// sent as HTML. With a plain one it follows after an empty line, and with none the text goes out
// unchanged, both as Text.
std::pair<QString, QString> MailComposer::outgoingBody() const {
    const QString text = body_->text();
    if (signature_.isEmpty())
        return {text, QStringLiteral("Text")};
    const QString signature = shrinkSignatureHtml(signature_);
    if (looksLikeHtml(signature_)) {
        return {
            QStringLiteral("<div>") + escapeBody(text) + QStringLiteral("</div><br>") + signature,
            QStringLiteral("HTML")};
    }
    return {text + QStringLiteral("\n\n") + signature, QStringLiteral("Text")};
}

// Takes everything it needs from the form before the first wait, so edits made during the send do
// not get into the message and a deleted composer is not read.
QCoro::Task<> MailComposer::send() {
    if (!canSend())
        co_return;
    const QPointer<MailComposer> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // Returns before sending_ is set; after it, the form would be left locked with no request
    // running.
    if (!container)
        co_return;
    sending_ = true;
    refresh();
    const auto api = container->read(mailApiProvider);
    const auto [body, type] = outgoingBody();
    MailMessage message{.to = parseAddresses(to_->text()),
                        // A row the user hid is not sent: what it holds is out of sight.
                        .cc = showCc_ ? parseAddresses(cc_->text()) : QStringList(),
                        .bcc = showCcn_ ? parseAddresses(ccn_->text()) : QStringList(),
                        .subject = subject_->text(),
                        .body = body,
                        .bodyType = type};
    const qint64 accountId = account_->id;
    // Copied into the coroutine because options_ dies with the composer, while the callback and
    // the message are needed after the waits.
    const std::function<void()> onSent = options_.onSent;
    const QString success = options_.successMessage;
    try {
        if (options_.loadAttachments) {
            QCoro::Task<std::vector<MailAttachmentRecord>> loading = options_.loadAttachments();
            message.attachments = co_await std::move(loading);
        }
        // The names are cleaned after loading and before the message is moved into the request,
        // since it must not be used after that.
        for (MailAttachmentRecord& file : message.attachments) file.name = nomePulito(file.name);
        QCoro::Task<> request = api->invia(accountId, std::move(message));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            toast(self, QStringLiteral("Invio non riuscito."), {.error = true});
            // Unlocks the form with its content intact, so the user can try again. After a success
            // sending_ stays true, so the same message cannot be sent twice from this form.
            self->sending_ = false;
            self->refresh();
        }
        co_return;
    }
    if (self)
        toast(self, success);
    // Runs even when the composer was deleted meanwhile, because the mail did go out. It comes
    // after the toast, which still needs the composer.
    if (onSent)
        onSent();
}

QString MailComposer::assistantTitle() const {
    return QStringLiteral("modulo \"") + options_.title +
           QStringLiteral("\" (scrittura di una email)");
}

// A snapshot of the form as text. The Cc and Ccn texts are included even when their rows are
// closed, the body is cut at kAssistantBodyLimit characters, and the signature is left out.
Json MailComposer::assistantState() const {
    Json labels = Json::array();
    for (const QString& label : options_.attachmentLabels) labels.push_back(label.toStdString());
    Json state = Json::object();
    state["a"] = to_->text().toStdString();
    state["cc"] = cc_->text().toStdString();
    state["ccn"] = ccn_->text().toStdString();
    state["oggetto"] = subject_->text().toStdString();
    state["testo"] = body_->text().left(kAssistantBodyLimit).toStdString();
    state["allegati"] = std::move(labels);
    return state;
}

// The keys in the sample block match the MailFill fields that fill() reads and the keys of
// assistantState(). Renaming one means changing it in all three.
QString MailComposer::assistantInstructions() const {
    return QStringList{
        QStringLiteral(
            "Se l'utente chiede di scrivere, riscrivere, accorciare o modificare il messaggio "
            "(o l'oggetto, i destinatari), APPLICALO DIRETTAMENTE in questa schermata "
            "includendo nella risposta un blocco di codice così (solo i campi da cambiare, "
            "testo semplice, senza firma né saluti automatici: la firma è già inclusa "
            "dall'app):"),
        QStringLiteral("```vellutara-ui"),
        QStringLiteral("{\"action\":\"mail.fill\",\"oggetto\":\"...\",\"testo\":\"...\","
                       "\"a\":\"mario.rossi@esempio.it, ufficio@esempio.it\",\"cc\":\"...\","
                       "\"ccn\":\"...\"}"),
        QStringLiteral("```"),
        QStringLiteral("Poi scrivi UNA riga che dice cosa hai compilato (senza ripetere il "
                       "testo). Non inviare mai la mail: l'invio lo conferma l'utente.")}
        .join(QLatin1Char('\n'));
}

// Applies the assistant's values and returns the names of the fields it set. A missing value
// leaves its field alone, while an empty one clears it: a subject and an empty Cc give "Cc" and
// "oggetto". It sends nothing.
QStringList MailComposer::fill(const MailFill& fill) {
    QStringList noted;
    if (fill.a) {
        to_->setText(*fill.a);
        noted << QStringLiteral("destinatari");
    }
    // A filled copy row must be open, because send() skips the addresses of a closed one. An empty
    // value does not open the row, nor does it close one that is open.
    if (fill.cc && !fill.cc->isEmpty())
        showCc_ = true;
    if (fill.ccn && !fill.ccn->isEmpty())
        showCcn_ = true;
    if (fill.cc) {
        cc_->setText(*fill.cc);
        noted << QStringLiteral("Cc");
    }
    if (fill.ccn) {
        ccn_->setText(*fill.ccn);
        noted << QStringLiteral("Ccn");
    }
    if (fill.oggetto) {
        subject_->setText(*fill.oggetto);
        noted << QStringLiteral("oggetto");
    }
    if (fill.testo) {
        body_->setText(*fill.testo);
        noted << QStringLiteral("testo");
    }
    // Needed even though some setters refresh too: the row flags above are set directly, and this
    // is what opens their rows.
    refresh();
    return noted;
}

}  // namespace vellutara
