/*
 * Runs one mail-writing form, from an empty message or a continued draft through to sending,
 * saving or closing it. The first show starts the load of the signature and then of either the
 * attachable documents or the draft, and every later change of text or busy state goes through one
 * refresh, which updates the widgets and publishes the status when it differs. Attachments come
 * from disk, a generated PDF or the drive, and their bytes count against one shared limit. Sending
 * and saving take the same path: drive links become share links first, then text, links and
 * signature are merged into a body, which goes into a JSON message for the service. The long
 * operations are coroutines that can outlive the window, so they check a guarded pointer after
 * each wait before they touch a member.
 */
#include "screens/mail/compose_window.h"

#include "controls/html_parts.h"
#include "controls/lucide_icon.h"
#include "controls/menu_rows.h"
#include "controls/readable_text_access.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "screens/mail/message_card.h"
#include "widgets/mail_composer.h"
#include "widgets/recipient_input.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

// Mail programs show a signature in its own dark ink, whatever the theme.
constexpr QRgb kSignatureInk = 0xFF3F3F46;
// The chip of a drive file that goes as a share link: sky blue, apart from real attachments.
constexpr QRgb kLinkChipText = 0xFF0284C7;
// The first byte is the alpha, 0x1F of 0xFF or about 12 percent, so the surface behind the pill
// shows through. It has to be read with QColor::fromRgba, because the QColor constructor that
// takes a QRgb ignores alpha and would give an opaque fill.
constexpr QRgb kLinkChipFill = 0x1F0EA5E9;
// The HTML signature lies on a sheet of paper, so its dark ink reads in the dark theme too.
constexpr QRgb kSignaturePaper = 0xFFFFFFFF;

// The white sheet under the HTML signature. It paints the same colour in both themes and does not
// ask the theme for tokens, because the signature's ink is fixed as well.
class SignaturePaper final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, QColor::fromRgba(kSignaturePaper));
    }
};

// The window's rounded surface.
class Panel final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The outline is inset by half a pixel because a pen one pixel wide is centred on its
        // path. On a panel 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 1
        // and 99 to 100; without the inset its outer half would fall outside the widget and be
        // clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, tokens.card);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.drawPath(path);
    }
};

// The body's box: a press anywhere in it, below the text too, puts the focus in the body, and
// its content is at least as tall as the visible box less 24.
class BodyArea final : public QWidget {
public:
    // The focus node is borrowed: Compose owns it and has to keep it alive for as long as this
    // area exists.
    explicit BodyArea(VFocusNode* focus) : focus_(focus) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        focus_->requestFocus();
        // Accepting the press ends it here, so it does not travel on to the scroll area and the
        // widgets behind it.
        event->accept();
    }

private:
    VFocusNode* focus_;
};

// Keeps the body's content as tall as the view, so that BodyArea also receives presses made below
// a short text. In a viewport 300 high the content gets a minimum of 276, and in one of 20 the
// bound is 0 rather than negative. Taller content is not limited and scrolls.
class BodyScroll final : public QScrollArea {
protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (widget())
            widget()->setMinimumHeight(std::max(0, viewport()->height() - 24));
    }
};

// One attached file or link: its name on a pill, with the button that takes it off.
class Chip final : public QWidget {
public:
    static constexpr int kHeight = 28;
    static constexpr int kPaddingX = 10;
    // Room for the phone's larger close buttons.
    static constexpr int kRowHeight = 44;

    // All sizes are worked out once, here, from the label and the close button, so a chip never
    // changes its text; a changed list gets new chips from rebuildChips. maxText caps the width of
    // the text, and the full label stays available as the tooltip and the accessible name.
    Chip(const QString& label, bool link, int maxText, std::function<void()> onRemove)
        : label_(label), link_(link) {
        setAccessibleName(label);
        setToolTip(label);
        setFont(interFont(text_size::kCaption, QFont::Medium));
        // The measured width is rounded up, so a name that fits is not elided for a fraction of a
        // pixel: 100.2 becomes 101. A name wider than maxText gets exactly maxText and is elided
        // when it is painted.
        const int text =
            std::min(maxText, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(label_))));
        textWidth_ = text;
        auto* remove = new VIconButton({.icon = lucide::kX,
                                        .onPressed = std::move(onRemove),
                                        .tooltip = QStringLiteral("Rimuovi ") + label,
                                        .size = 20.0,
                                        .iconSize = 12.0},
                                       this);
        remove_ = remove;
        // The close button is larger on phones, where it must take a finger.
        const QSize button = remove->size().expandedTo(remove->sizeHint());
        // The widget takes the greater of the pill and the button, so a large button is not cut
        // off. The pill itself is still painted kHeight tall and centred. With a button 20 wide
        // and a text of 101 the chip is 10 + 101 + 2 + 20 = 133 wide.
        setFixedHeight(std::max(kHeight, button.height()));
        setFixedWidth(kPaddingX + text + 2 + button.width());
        remove->move(width() - button.width(), (height() - button.height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // With a button 44 high the widget is 44 high too, and the pill starts at (44 - 28) / 2 =
        // 8.
        const QRectF box(0, (height() - kHeight) / 2.0, width(), kHeight);
        pill.addRoundedRect(box, kHeight / 2.0, kHeight / 2.0);
        // The chip's colour in the shade of it that reads in the theme: the brand colour is
        // deep in the dark one, the sky of a link pale over the light one.
        const QColor ink =
            tone::ink(tokens, link_ ? QColor::fromRgba(kLinkChipText) : tokens.primary);
        painter.fillPath(
            pill, link_ ? QColor::fromRgba(kLinkChipFill) : withOpacity(tokens.primary, 0.10));
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(
            QRectF(kPaddingX, 0, textWidth_, height()), Qt::AlignLeft | Qt::AlignVCenter,
            kit::elidedLine(QFontMetricsF(font()), label_, Qt::ElideRight, textWidth_));
    }

private:
    QString label_;
    bool link_;
    int textWidth_ = 0;
    QWidget* remove_ = nullptr;
};

// A row that opens and closes by its height; hidden once closed, so it takes no room and no
// focus. Its content keeps its text while closed.
class SizeReveal final : public QWidget {
public:
    // Starts closed: the motion stands at 0, so the follow at the end gives a height of 0 and
    // hides the row. The content needs its own show because setParent hides a widget, and it would
    // otherwise stay hidden when the row opens.
    explicit SizeReveal(QWidget* content)
        : content_(content), motion_(new kit::AnimationController(Compose::kBccMotionMs, this)) {
        content_->setParent(this);
        content_->show();
        motion_->setCurve(QEasingCurve::OutCubic);
        connect(motion_, &kit::AnimationController::valueChanged, this, [this] { follow(); });
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        follow();
    }

    // Compose::refresh calls this on every keystroke with the same value, so the early return is
    // what keeps a running motion from being started again.
    void setOpen(bool open) {
        if (open == open_)
            return;
        open_ = open;
        if (open)
            motion_->forward();
        else
            motion_->reverse();
        // Run at once as well as on each step of the motion. When opening, the motion may still
        // stand at 0, and this makes the row visible from the start rather than at the first step.
        follow();
    }

    // The width is the content's own and the height is its share of the motion: content 40 high at
    // a curved value of 0.5 asks for 20.
    QSize sizeHint() const override {
        const QSize full = content_->sizeHint();
        return {full.width(), int(std::lround(full.height() * motion_->curvedValue()))};
    }
    // No minimum width, so the row can be narrowed with the window, while its height may not be
    // squeezed below the current point of the motion.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Sets height, visibility and content position together from the current motion value. While
    // closing, open_ is already false but the row stays visible until the value reaches 0; hiding
    // it on open_ alone would cut the closing motion short.
    void follow() {
        setFixedHeight(sizeHint().height());
        setVisible(open_ || motion_->value() > 0.0);
        place();
    }
    // The content gets its full height whatever the row's height is, so it is clipped during the
    // motion instead of being squashed and laid out again at each step.
    void place() { content_->setGeometry(0, 0, width(), content_->sizeHint().height()); }

    QWidget* content_;
    kit::AnimationController* motion_;
    bool open_ = false;
};

// The format is fixed to plain text because QLabel otherwise guesses, and a signature or a label
// with tags in it would be rendered as rich text. The label has no parent yet: the layout it is
// put in gives it one.
QLabel* plainLabel(const QString& text, double size) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(interFont(size));
    return label;
}

// Turns the service's recipient list into the text a recipient field holds. Each entry keeps its
// address one level down, in "emailAddress", and only that is taken, so display names are not
// carried into the field. An empty list gives an empty text.
QString joinedAddresses(const Json& recipients) {
    QStringList addresses;
    for (const Rec& recipient : Rec::list(recipients))
        addresses << Rec::of(recipient.raw("emailAddress")).s("address");
    return addresses.join(QStringLiteral(", "));
}

Json addressList(const QStringList& addresses) {
    // Started as an array, not as a default value: with no addresses the result is [] rather than
    // null.
    Json list = Json::array();
    for (const QString& address : addresses) list.push_back(address.toStdString());
    return list;
}

}  // namespace

// Builds the whole form but loads nothing and publishes nothing, since started_ is still false;
// both wait for the first show. The recipient in the options is put in its controller here, before
// the snapshot is taken, so a prefilled address does not count as typed text.
Compose::Compose(ComposeOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      to_(new VTextController(options_.to, this)),
      cc_(new VTextController(QString(), this)),
      bcc_(new VTextController(QString(), this)),
      subject_(new VTextController(QString(), this)),
      body_(new VTextController(QString(), this)),
      bodyFocus_(new VFocusNode(this)) {
    setAccessibleName(isDraft() ? QStringLiteral("Bozza") : QStringLiteral("Nuovo messaggio"));
    // Every way out of the mailbox (the sidebar, a notification, the assistant, the window's
    // close) puts the question of "Chiudi". A message on its way out is no longer at stake.
    new kit::LeaveGuard(this,
                        {.unsaved = [this] { return hasTypedContent() && !sending_ && !saving_; },
                         .ask =
                             [this] {
                                 // The same question that requestClose puts, so leaving by another
                                 // way and closing the window follow one rule.
                                 return mayDropTyped();
                             }});

    toInput_ = new RecipientInput(
        {.controller = to_,
         .accountId = options_.accountId,
         .label = QStringLiteral("A"),
         .placeholder = QStringLiteral("mario.rossi@esempio.it, ufficio@cantiere.it"),
         .onChanged = [this] {
             refresh();
         }});
    ccInput_ = new RecipientInput({.controller = cc_,
                                   .accountId = options_.accountId,
                                   .label = QStringLiteral("Cc"),
                                   .onChanged = [this] {
                                       refresh();
                                   }});
    bccInput_ = new RecipientInput({.controller = bcc_,
                                    .accountId = options_.accountId,
                                    .label = QStringLiteral("Ccn"),
                                    .placeholder = QStringLiteral("destinatari in copia nascosta"),
                                    .onChanged = [this] {
                                        refresh();
                                    }});
    bccToggle_ = new VButton({.keepLabel = true,
                              .onPressed = [this] { setShowBcc(!showBcc_); },
                              .label = QStringLiteral("Ccn"),
                              .variant = VVariant::outline,
                              .size = VSize::sm});
    auto* ccLine = new QWidget;
    // The toggle is held to the top, so it stays level with the first line of the Cc field if that
    // field grows taller.
    Row{spacing(8), Flex(1, ccInput_), Align(Qt::AlignTop, bccToggle_)}.applyTo(ccLine);
    bccRow_ = new SizeReveal(row(QStringLiteral("Ccn"), bccInput_));

    auto* subjectField =
        new VTextField({.controller = subject_, .onChanged = [this](const QString&) {
                            refresh();
                        }});
    subjectField->setAccessibleLabel(QStringLiteral("Oggetto"));

    auto* bodyField = new VTextField({.controller = body_,
                                      .placeholder = QStringLiteral("Scrivi il messaggio..."),
                                      .onChanged = [this](const QString&) { refresh(); },
                                      .focusNode = bodyFocus_,
                                      .maxLines = std::nullopt,
                                      .minLines = kBodyMinLines});
    bodyField->setAccessibleLabel(QStringLiteral("Testo del messaggio"));
    signatureView_ = new SafeHtmlView;
    signatureView_->setAccessibleName(QStringLiteral("Firma"));
    // A signature wider than a phone is cut at the edge rather than scrolled inside the body.
    signatureView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QFont base = interFont(kSignatureTextSize);
        signatureView_->setFont(base);
        QPalette palette = signatureView_->palette();
        // The ink is set in the view's palette, so it is the default for text; colours that the
        // signature's own HTML sets can still differ from it.
        palette.setColor(QPalette::Text, QColor::fromRgba(kSignatureInk));
        signatureView_->setPalette(palette);
    }
    // A press on a link does not navigate inside the view: it goes to the host's opener, and only
    // when isOpenableLink accepts its address. The lambda captures nothing, so it does not depend
    // on the window's state.
    connect(signatureView_, &SafeHtmlView::linkActivated, this, [](const QUrl& url) {
        if (!SafeHtmlView::isOpenableLink(url))
            return;
        try {
            platform::platformChannel<platform::UrlOpener>().openUrl(url);
        } catch (const platform::PlatformError&) {
            // Without the host's URL service there is nothing to open it with.
        }
    });
    auto* plain = plainLabel(QString(), kSignatureTextSize);
    plain->setWordWrap(true);
    setReadableTextAccess(plain);
    plain->setAccessibleName(QStringLiteral("Firma"));
    signaturePlain_ = plain;

    signaturePaper_ = new SignaturePaper;
    Row{padding(10, 8), Flex(1, signatureView_)}.applyTo(signaturePaper_);
    auto* signatureCut = new ToneText(MailComposer::signatureCutNotice(),
                                      {.pixelSize = text_size::kCaption, .colour = tone::muted});
    signatureCut->setAccessibleName(MailComposer::signatureCutNotice());
    signatureCut->hide();
    signatureCut_ = signatureCut;

    auto* bodyArea = new BodyArea(bodyFocus_);
    // The spacer at the end takes the height that BodyScroll adds, which keeps the text and the
    // signature together at the top instead of spread over the box.
    Column{padding(4, 4),   spacing(0),      bodyField,     Gap(kSignatureGap),
           signaturePaper_, signaturePlain_, signatureCut_, Spacer()}
        .applyTo(bodyArea);
    bodyArea->setAutoFillBackground(false);
    auto* bodyScroll = new BodyScroll;
    bodyScroll->setWidgetResizable(true);
    bodyScroll->setFrameShape(QFrame::NoFrame);
    bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll->setWidget(bodyArea);
    bodyScroll->viewport()->setAutoFillBackground(false);

    auto* fromDisk = new VButton({.onPressed = [this] { pickFiles(); },
                                  .label = QStringLiteral("File dal PC"),
                                  .icon = lucide::kPaperclip,
                                  .variant = VVariant::outline,
                                  .size = VSize::sm});
    auto* fromDrive = new VButton({.onPressed = [this] { pickFromDrive(); },
                                   .label = QStringLiteral("Da Drive"),
                                   .icon = lucide::kCloud,
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
    // The popover gets two builders: the first makes the button it hangs from, the second makes
    // the menu from the documents held at that moment. The button is also kept in docButton_,
    // because refresh swaps its press handler and shows its progress while a document is being
    // fetched.
    docMenu_ = new VPopover(
        [this](VPopoverState& menu) {
            docButton_ = new VButton({.onPressed = [&menu] { menu.toggle(); },
                                      .label = QStringLiteral("Allega documento"),
                                      .icon = lucide::kFileText,
                                      .variant = VVariant::outline,
                                      .size = VSize::sm});
            return docButton_;
        },
        [this](std::function<void()> close) { return buildDocumentMenu(std::move(close)); },
        VPopoverOptions{.side = PopSide::top,
                        .align = PopAlign::start,
                        .width = kDocMenuWidth,
                        .maxHeight = kDocMenuMaxHeight});
    docMenu_->setAccessibleName(QStringLiteral("Allega documento"));

    chipLine_ = new QWidget;
    chipLine_->setAutoFillBackground(false);
    auto* chipScroll = new QScrollArea;
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is fixed to the chip row's, so the attachments row does not change height when
    // the first chip arrives or the last one goes.
    chipScroll->setFixedHeight(Chip::kRowHeight);
    chipScroll->setWidget(chipLine_);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll_ = chipScroll;

    attachRow_ = new QWidget;
    attachRow_->setAccessibleName(QStringLiteral("Allegati"));
    Row{spacing(8), Align(Qt::AlignVCenter, fromDisk), Align(Qt::AlignVCenter, fromDrive),
        Align(Qt::AlignVCenter, docMenu_), Flex(1, Align(Qt::AlignVCenter, chipScroll))}
        .applyTo(attachRow_);

    form_ = new QWidget;
    Column{spacing(kRowGap),
           row(QStringLiteral("A"), toInput_),
           row(QStringLiteral("Cc"), ccLine),
           bccRow_,
           row(QStringLiteral("Oggetto"), subjectField),
           Flex(1, bodyScroll),
           attachRow_}
        .applyTo(form_);

    spinnerBox_ = new QWidget;
    Column{Spacer(), Row{Spacer(), new VSpinner(22.0), Spacer()}, Spacer()}.applyTo(spinnerBox_);

    auto* panel = new Panel;
    // Spinner and form share the same place. Both are given the full stretch, and refresh shows
    // exactly one of them according to loading_.
    Column{padding(14, 14), Flex(1, spinnerBox_), Flex(1, form_)}.applyTo(panel);
    Column{Flex(1, panel)}.applyTo(this);

    // Text set by the draft's load or the address picks counts as much as typing.
    for (VTextController* text : {to_, cc_, bcc_, subject_, body_})
        connect(text, &VTextController::changed, this, [this] { refresh(); });

    // A continued draft keeps its own signature and attachments on the service.
    attachRow_->setVisible(!isDraft());
    // Has to follow the creation of the controllers and precede any typing, since hasTypedContent
    // compares with it. For a continued draft it is taken again once the draft's text is in the
    // fields.
    takeSnapshot();
    rebuildChips();
    refreshSignature();
    refresh();
}

Compose::~Compose() {
    // The fields use the controllers and the focus node, which QObject would delete first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Sets a label of fixed width in front of a control, so the fields of all rows start at the same
// x. The label keeps to the top and to one row's height, level with the first line of a control
// that is taller.
QWidget* Compose::row(const QString& label, QWidget* control) {
    auto* text = plainLabel(label, text_size::kSmall);
    text->setFixedSize(kLabelWidth, kRowHeight);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setForegroundRole(QPalette::PlaceholderText);
    auto* line = new QWidget;
    Row{spacing(0), Align(Qt::AlignTop, text), Flex(1, control)}.applyTo(line);
    return line;
}

void Compose::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Started on the first show: only then does the window stand in the provider scope.
    if (started_)
        return;
    // Set before refresh, which publishes no status until this is true. Show events come again
    // each time the window is hidden and shown, and the flag keeps those from loading the draft
    // again over what was typed.
    started_ = true;
    published_.reset();
    refresh();
    init();
}

QWidget* Compose::signaturePreview() const {
    // isVisibleTo asks whether the view would be visible if this window were, so the answer also
    // holds before the window is shown. It takes the parents in between into account: while the
    // form is hidden for loading, both tests fail and the result is null.
    if (signaturePaper_->isVisibleTo(this))
        return signatureView_;
    if (signaturePlain_->isVisibleTo(this))
        return signaturePlain_;
    return nullptr;
}

// The raw size of the attached files, before Base64. Share links carry no bytes in the mail and
// add nothing: files of 3 MB and 4 MB use 7 MB however many links there are.
qint64 Compose::usedBytes() const {
    qint64 used = 0;
    for (const MailAttachmentRecord& file : files_) used += file.bytes.size();
    return used;
}

ComposeStatus Compose::status() const {
    // Recipient and subject are required, with blanks not counting as text; the body may be empty.
    // The recipient text is not checked for valid addresses here.
    return {.canSend = !to_->text().trimmed().isEmpty() && !subject_->text().trimmed().isEmpty() &&
                       !sending_ && !saving_,
            .saving = saving_,
            .sending = sending_};
}

void Compose::takeSnapshot() {
    // The order of the five texts is the contract with hasTypedContent, which compares them by
    // position.
    snapshot_ = {to_->text(), cc_->text(), bcc_->text(), subject_->text(), body_->text()};
}

// True when a text differs from the snapshot, or when any file or link is attached. Blanks at the
// ends are ignored, so adding a line break after the body does not count, while deleting a draft's
// text does. Attachments need no snapshot because none are present when one is taken.
bool Compose::hasTypedContent() const {
    const QStringList now{to_->text(), cc_->text(), bcc_->text(), subject_->text(), body_->text()};
    for (int i = 0; i < now.size(); ++i) {
        if (now[i].trimmed() != snapshot_.value(i).trimmed())
            return true;
    }
    return !files_.isEmpty() || !links_.isEmpty();
}

// The one place where the flags reach the widgets, to be called after any change of them. It can
// run several times for one keystroke, from a field's callback and from its controller's signal,
// so each step must be harmless when repeated.
void Compose::refresh() {
    spinnerBox_->setVisible(loading_);
    form_->setVisible(!loading_);
    static_cast<SizeReveal*>(bccRow_)->setOpen(showBcc_);
    bccToggle_->setVariant(showBcc_ ? VVariant::secondary : VVariant::outline);
    // The button is made by the popover's builder, so there may be none yet. While a document is
    // being fetched its press handler is empty, so the menu cannot be opened for a second one.
    if (docButton_) {
        VPopover* menu = docMenu_;
        docButton_->setOnPressed(attaching_
                                     ? std::function<void()>()
                                     : std::function<void()>([menu] { menu->state().toggle(); }));
        docButton_->setLoading(attaching_);
    }
    if (!started_)
        return;
    const ComposeStatus now = status();
    // Compared with the last status sent, so listeners hear of changes only. The first letter of
    // the subject may turn canSend on and is published; the second changes nothing and is not.
    if (published_ && *published_ == now)
        return;
    published_ = now;
    emit statusChanged(now);
    if (options_.onStatus)
        options_.onStatus(now);
}

// Only shows or hides the row. The text of bcc_ is left as it is, and payload and linkRecipients
// read it whether or not the row is open.
void Compose::setShowBcc(bool show) {
    showBcc_ = show;
    refresh();
}

// Throws away all chips and builds them again, links first and then files. Each chip holds its
// position in its list, so this has to run after every insertion or removal or the positions would
// point at the wrong entries. It deletes the chips at once and so must not be called from within a
// chip's own press.
void Compose::rebuildChips() {
    qDeleteAll(chips_);
    chips_.clear();
    // A widget can hold only one layout, so the old one has to go before applyTo sets another.
    delete chipLine_->layout();
    std::vector<kit::Node> nodes;
    for (int i = 0; i < links_.size(); ++i) {
        auto* chip = new Chip(links_[i].name + QStringLiteral(" (link)"), true, kLinkChipMaxText,
                              [this, i] { removeLink(i); });
        chips_ << chip;
        nodes.push_back(chip);
    }
    for (int i = 0; i < files_.size(); ++i) {
        auto* chip =
            new Chip(files_[i].name, false, kFileChipMaxText, [this, i] { removeFile(i); });
        chips_ << chip;
        nodes.push_back(chip);
    }
    nodes.push_back(Spacer());
    Row{spacing(6), Row(std::move(nodes))}.applyTo(chipLine_);
}

void Compose::removeFile(int index) {
    // The position was fixed when the chip was built, and the rebuild below is queued. A press in
    // between can name a position past the end of the shortened list, and it is dropped.
    if (index < 0 || index >= files_.size())
        return;
    files_.removeAt(index);
    // The chip that asked is among those rebuilt: it goes once its press has returned.
    QMetaObject::invokeMethod(
        this, [this] { rebuildChips(); }, Qt::QueuedConnection);
    refresh();
}

void Compose::removeLink(int index) {
    if (index < 0 || index >= links_.size())
        return;
    // The same order as for files: the list changes now, the chips follow once the press has
    // returned to the event loop.
    links_.removeAt(index);
    QMetaObject::invokeMethod(
        this, [this] { rebuildChips(); }, Qt::QueuedConnection);
    refresh();
}

// Shows the signature in one of two views, chosen by its content: HTML on the white sheet, plain
// text in a label on the window's own surface. Called from the constructor, when the signature is
// still empty and both are hidden, and again when init has received it.
void Compose::refreshSignature() {
    // A continued draft already holds its signature in its body.
    const bool shown = !isDraft() && !sig_.isEmpty();
    const bool html = looksLikeHtml(sig_);
    signaturePaper_->setVisible(shown && html);
    signaturePlain_->setVisible(shown && !html);
    signatureCut_->hide();
    if (!shown)
        return;
    const QString shrunk = shrinkSignatureHtml(sig_);
    if (html) {
        // The cut concerns this preview alone: the notice appears when only the start is shown,
        // while finalBody puts the whole shrunk signature in the message.
        const HtmlStart start = htmlStart(shrunk);
        signatureView_->setHtml(start.html);
        signatureCut_->setVisible(start.cut);
    } else {
        auto* label = static_cast<QLabel*>(signaturePlain_);
        label->setText(shrunk);
        QPalette palette = label->palette();
        // The plain signature lies on the themed surface and takes the theme's text colour, unlike
        // the HTML one with its fixed ink. The theme is read at this call.
        palette.setColor(QPalette::WindowText, VThemeScope::of(this).foreground);
        label->setPalette(palette);
    }
}

QWidget* Compose::buildDocumentMenu(std::function<void()> close) {
    // Also the state while init is still waiting for the lists and after that request has failed,
    // since both lists are then empty.
    if (preventivi_.empty() && fatture_.empty()) {
        auto* empty = plainLabel(QStringLiteral("Nessun preventivo o fattura disponibile."),
                                 text_size::kSmall);
        empty->setContentsMargins(10, 10, 10, 10);
        empty->setForegroundRole(QPalette::PlaceholderText);
        return empty;
    }
    // The quotes, then the invoices, as they were when the menu opened.
    const auto preventivi = std::make_shared<const std::vector<PreventivoInElenco>>(preventivi_);
    const auto fatture = std::make_shared<const std::vector<Rec>>(fatture_);
    const int quotes = int(preventivi->size());
    // Turns a row number into a menu entry. The quotes take the first numbers and the invoices
    // follow, so with 3 quotes row 2 is the last quote and row 4 is the invoice at index 4 - 3 =
    // 1.
    const auto entry = [this, close, preventivi, fatture, quotes](int row) -> VMenuItemOptions {
        const bool quote = row < quotes;
        QString numero;
        qint64 id = 0;
        QString label;
        if (quote) {
            const PreventivoInElenco& preventivo = (*preventivi)[std::size_t(row)];
            numero = preventivo.s("numero");
            id = preventivo.id();
            label =
                joinPresent({QStringLiteral("Preventivo ") + numero, preventivo.s("cliente_nome")});
        } else {
            const Rec& fattura = (*fatture)[std::size_t(row - quotes)];
            numero = fattura.s("numero");
            id = fattura.id();
            label = joinPresent(
                {QStringLiteral("Fattura ") + numero + QLatin1Char('/') + fattura.s("anno"),
                 fattura.s("cliente_nome")});
        }
        const QString kind = quote ? QStringLiteral("preventivo") : QStringLiteral("fattura");
        return {
            .label = label, .icon = lucide::kFileText, .onTap = [this, close, kind, id, numero] {
                close();
                attachDoc(kind, id, numero);
            }};
    };
    // A row per quote and per invoice, which run to a hundred thousand.
    auto* rows = new MenuRows(int(kDocMenuMaxHeight) - 12);
    // Rows are made by build and reused by rebind. A reused row needs the label and the tap
    // handler replaced together, or it would show one document and attach another.
    rows->setRows({.build = [entry](int row) { return new VMenuItem(entry(row)); },
                   .rebind =
                       [entry](QWidget* widget, int row) {
                           VMenuItemOptions options = entry(row);
                           auto* item = static_cast<VMenuItem*>(widget);
                           item->setLabel(options.label);
                           // Moved out last, after the label has been read from the same options.
                           item->setOnTap(std::move(options.onTap));
                       }},
                  quotes + int(fatture->size()));
    return rows;
}

// Runs once, from the first show. The signature comes first and for drafts too; then a new message
// loads the attachable documents, while a continued draft loads its own content and returns
// without them. A failure in one step does not stop the next, and outside a provider scope nothing
// is loaded.
QCoro::Task<> Compose::init() {
    const QPointer<Compose> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const auto api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const std::optional<QString> draftId = options_.draftId;
    try {
        QCoro::Task<QString> request = api->signature(account);
        QString signature = co_await std::move(request);
        if (self) {
            sig_ = std::move(signature);
            refreshSignature();
        }
    } catch (const std::exception&) {
        // Sent without a signature; nothing to tell.
    }
    if (!self)
        co_return;
    if (!draftId) {
        try {
            QCoro::Task<std::vector<PreventivoInElenco>> quotes = api->preventiviAllegabili();
            std::vector<PreventivoInElenco> preventivi = co_await std::move(quotes);
            QCoro::Task<std::vector<Rec>> invoices = api->fattureAllegabili();
            std::vector<Rec> fatture = co_await std::move(invoices);
            if (self) {
                // Both lists are stored together after both requests have succeeded. If the
                // invoices fail, the quotes already received are dropped and the menu stays empty.
                preventivi_ = std::move(preventivi);
                fatture_ = std::move(fatture);
            }
        } catch (const std::exception&) {
            // "Allega documento" offers nothing.
        }
        co_return;
    }
    loading_ = true;
    refresh();
    try {
        QCoro::Task<Rec> request = api->messaggio(account, *draftId);
        const Rec draft = co_await std::move(request);
        if (self) {
            to_->setText(joinedAddresses(draft.raw("toRecipients")));
            cc_->setText(joinedAddresses(draft.raw("ccRecipients")));
            bcc_->setText(joinedAddresses(draft.raw("bccRecipients")));
            // Opens the row when the draft has hidden recipients, so they are in view before the
            // draft is sent.
            showBcc_ = !bcc_->text().isEmpty();
            subject_->setText(draft.s("subject"));
            const Rec body = Rec::of(draft.raw("body"));
            // An HTML draft is edited as its HTML source.
            body_->setText(body.s("content"));
            // Only the exact value "html" counts as HTML; any other, or none, is taken as text.
            // finalBody returns this type with the edited source, so an HTML draft goes back as
            // HTML and is not shown to its reader as tags.
            draftBodyType_ = body.raw("contentType") == Json("html") ? QStringLiteral("HTML")
                                                                     : QStringLiteral("Text");
            // Taken once all five fields hold the draft, so opening a draft and closing it again
            // raises no question.
            takeSnapshot();
        }
    } catch (const std::exception&) {
        // The form stays empty.
    }
    if (!self)
        co_return;
    // Reached after success and after failure alike, so the spinner cannot stay over the form.
    loading_ = false;
    refresh();
}

// Adds the chosen files one by one, each measured against what the earlier ones have left. A file
// that is too large is skipped and the next is tried, while an unreadable one ends the loop; files
// already added stay in both cases. The messages come after the loop, one for all refused files
// and one for an unreadable one.
QCoro::Task<> Compose::pickFiles() {
    const QPointer<Compose> self(this);
    platform::FilePanels::OpenOptions options;
    options.multiple = true;
    QStringList paths;
    try {
        platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
        QCoro::Task<QStringList> chosen = panels.openFiles(std::move(options));
        paths = co_await std::move(chosen);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || paths.isEmpty())
        co_return;
    const QMimeDatabase mimes;
    int refused = 0;
    bool unreadable = false;
    for (const QString& path : std::as_const(paths)) {
        // Measured before it is read: a file that cannot fit is never loaded whole.
        const QFileInfo info(path);
        if (!info.isFile()) {
            unreadable = true;
            break;
        }
        if (usedBytes() + info.size() > kMailSendLimitBytes) {
            ++refused;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable = true;
            break;
        }
        // At most one byte over what fits, so a file that grew since it was measured is still
        // caught without reading it all.
        QByteArray bytes = file.read(kMailSendLimitBytes - usedBytes() + 1);
        if (file.error() != QFileDevice::NoError) {
            unreadable = true;
            break;
        }
        // The second test on the bytes really read. With 5 bytes left, a file measured at 4 that
        // has since grown to 9 is read up to 6 bytes, and 6 is more than 5, so it is refused. A
        // file that fills the limit exactly is accepted.
        if (usedBytes() + bytes.size() > kMailSendLimitBytes) {
            ++refused;
            continue;
        }
        // Decided by the file's extension, without looking into its content.
        const QString type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        files_.append({.bytes = std::move(bytes),
                       .name = path.section(QLatin1Char('/'), -1),
                       .type = type.isEmpty() ? QStringLiteral("application/octet-stream") : type});
    }
    rebuildChips();
    refresh();
    if (refused > 0)
        toast(this, refusedFilesMessage(refused), {.error = true});
    if (unreadable) {
        toast(this, QStringLiteral("Non sono riuscito a leggere uno dei file selezionati."),
              {.error = true});
    }
}

// Has the service generate the PDF of a quote or an invoice and attaches it. The kind is the word
// the menu passes, "preventivo" or "fattura", and it goes to the service unchanged. One document
// is fetched at a time.
QCoro::Task<> Compose::attachDoc(QString kind, qint64 id, QString numero) {
    if (attaching_)
        co_return;
    const QPointer<Compose> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const bool quote = kind == QLatin1String("preventivo");
    // Set before the first wait, so a second call made while the PDF is on its way returns at the
    // check above.
    attaching_ = true;
    refresh();
    try {
        QCoro::Task<MailAttachmentRecord> request =
            container->read(mailApiProvider)->documentoPdf(kind, id);
        MailAttachmentRecord pdf = co_await std::move(request);
        if (self) {
            // Tested after the fetch, because the size is not known earlier and other files may
            // have been added during the wait. usedBytes is therefore read now and not before the
            // request.
            if (usedBytes() + pdf.bytes.size() > kMailSendLimitBytes) {
                toast(this,
                      QStringLiteral("Il documento supera il limite di invio (") + mbText() +
                          QStringLiteral(" in totale)."),
                      {.error = true});
            } else {
                files_.append(std::move(pdf));
                rebuildChips();
                toast(this,
                      quote ? QStringLiteral("Preventivo ") + numero + QStringLiteral(" allegato.")
                            : QStringLiteral("Fattura ") + numero + QStringLiteral(" allegata."));
            }
        }
    } catch (const std::exception&) {
        if (self) {
            toast(this,
                  quote ? QStringLiteral("Non sono riuscito a generare il PDF del preventivo.")
                        : QStringLiteral("Non sono riuscito a generare il PDF della fattura."),
                  {.error = true});
        }
    }
    if (!self)
        co_return;
    // Both outcomes lead here, so the button is given back after a failure too.
    attaching_ = false;
    refresh();
}

// The picker is told how many bytes are already used, and returns files with their content and
// links with none. Files join the ordinary attachments; links stay as references until
// resolveLinks asks for their addresses. A dismissed picker changes nothing.
QCoro::Task<> Compose::pickFromDrive() {
    const QPointer<Compose> self(this);
    QCoro::Task<std::optional<DriveAttachResult>> picking =
        showDriveAttachPicker(this, usedBytes(), /*forChat=*/false);
    const std::optional<DriveAttachResult> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    for (const DriveAttachFile& file : picked->files)
        files_.append({.bytes = file.bytes, .name = file.name, .type = file.type});
    links_.append(picked->links);
    rebuildChips();
    refresh();
    const int files = int(picked->files.size());
    const int links = int(picked->links.size());
    if (files + links > 0)
        toast(this, driveAddedMessage(files, links));
}

// Asks the service for a share address for each drive link and writes the result to linksHtml_. It
// returns true with nothing to share, and false when the send or save must stop. The links are
// asked for one after the other and the first failure ends the run, so a message never goes out
// with part of its links.
QCoro::Task<bool> Compose::resolveLinks() {
    // Emptied first, so a second attempt after the links were removed does not carry the block of
    // the first one.
    linksHtml_.clear();
    if (links_.isEmpty())
        co_return true;
    // The share is granted to the people the message is addressed to, hidden recipients included,
    // so without any there is nobody to grant it to.
    const QStringList recipients = linkRecipients(to_->text(), cc_->text(), bcc_->text());
    if (recipients.isEmpty()) {
        toast(this,
              QStringLiteral(
                  "Indica almeno un destinatario: il link di condivisione sarà visibile solo a "
                  "loro."),
              {.error = true});
        co_return false;
    }
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return false;
    const auto api = container->read(mailApiProvider);
    const QPointer<Compose> self(this);
    // A copy, because chips can be removed during the waits and the loop must not run over a list
    // that changes.
    const QList<DriveAttachLink> links = links_;
    QList<QPair<QString, QString>> shared;
    for (const DriveAttachLink& link : links) {
        Json request{{"provider", link.provider.toStdString()},
                     {"accountId", link.accountId},
                     {"path", link.path.toStdString()},
                     {"fileId", link.fileId.toStdString()},
                     {"recipients", addressList(recipients)}};
        try {
            QCoro::Task<QString> asking = api->linkCondivisione(std::move(request));
            shared.append({link.name, co_await std::move(asking)});
        } catch (const std::exception& error) {
            if (self) {
                // A service error carries a message fit to show; any other exception gets the
                // general word.
                const auto* apiError = dynamic_cast<const ApiError*>(&error);
                toast(this,
                      QStringLiteral("Non sono riuscito a condividere \"") + link.name +
                          QStringLiteral("\": ") +
                          (apiError ? apiError->message() : QStringLiteral("errore")),
                      {.error = true});
            }
            co_return false;
        }
        if (!self)
            co_return false;
    }
    // Written only after every link has its address; the returns on failure above leave it empty.
    linksHtml_ = linksHtml(shared);
    co_return true;
}

// Sends the message and closes the window. Calls made while a send, a save or a load is running
// are ignored. A failure clears sending_ and leaves the form as it was, so the user can try again.
QCoro::Task<> Compose::send() {
    if (sending_ || saving_ || loading_)
        co_return;
    const QPointer<Compose> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const auto api = container->read(mailApiProvider);
    // Set before the first wait: it turns a second press away at the check above, turns canSend
    // off and tells the leave guard not to ask.
    sending_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    QCoro::Task<bool> resolving = resolveLinks();
    const bool resolved = co_await std::move(resolving);
    if (!self) {
        // What the message holds went with its window: nothing can be sent.
        tellSaveEnded(inFlight, QStringLiteral("Messaggio non inviato."), true);
        co_return;
    }
    if (!resolved) {
        sending_ = false;
        refresh();
        co_return;
    }
    // Built only after the links are resolved, since linksHtml_ is filled there. The texts are
    // read at this point, so what was typed while the links were being resolved is included.
    const Body body = finalBody(isDraft(), body_->text(), draftBodyType_, sig_, linksHtml_);
    Json message = payload(to_->text(), cc_->text(), bcc_->text(), subject_->text(), body);
    if (!isDraft() && !files_.isEmpty())
        message["attachments"] = attachmentsJson(files_);
    // Copied before the waits because the window can be gone when they end. The report through
    // onDone is made from these copies, even without the window.
    const qint64 account = options_.accountId;
    const std::optional<QString> draftId = options_.draftId;
    const auto onDone = options_.onDone;
    try {
        if (draftId) {
            // The draft is updated first and sent second: the send names only the draft's id, so
            // the service sends what it holds. In the reverse order the last edits would be
            // missing. If either step throws, the same failure is reported.
            QCoro::Task<> patching = api->aggiornaBozza(account, *draftId, std::move(message));
            co_await std::move(patching);
            QCoro::Task<> sending = api->inviaBozza(account, *draftId);
            co_await std::move(sending);
        } else {
            QCoro::Task<> sending = api->inviaPayload(account, std::move(message));
            co_await std::move(sending);
        }
    } catch (const std::exception&) {
        tellSaveEnded(inFlight, QStringLiteral("Invio non riuscito."), true);
        if (self) {
            sending_ = false;
            refresh();
        }
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Messaggio inviato."));
    if (onDone)
        onDone(QStringLiteral("sentitems"));
    // The window stays busy while it closes.
    if (self && options_.onClose)
        options_.onClose();
}

// Follows send's path, but creates or updates a draft and needs neither recipient nor subject. The
// exception is a message with drive links: resolveLinks wants a recipient, so without one the save
// stops there.
QCoro::Task<> Compose::saveDraft() {
    if (sending_ || saving_ || loading_)
        co_return;
    const QPointer<Compose> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const auto api = container->read(mailApiProvider);
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    QCoro::Task<bool> resolving = resolveLinks();
    const bool resolved = co_await std::move(resolving);
    if (!self) {
        tellSaveEnded(inFlight, QStringLiteral("Bozza non salvata."), true);
        co_return;
    }
    if (!resolved) {
        saving_ = false;
        refresh();
        co_return;
    }
    // The signature and the links are merged into the draft's body here. That is why a reopened
    // draft shows no signature of its own and finalBody passes its text through: adding it again
    // would put it there twice.
    const Body body = finalBody(isDraft(), body_->text(), draftBodyType_, sig_, linksHtml_);
    Json message = payload(to_->text(), cc_->text(), bcc_->text(), subject_->text(), body);
    // The draft keeps what was attached: reopened from "Bozze" it is sent with its files. A
    // continued draft's files already stay on the service, so its update carries none.
    if (!isDraft() && !files_.isEmpty())
        message["attachments"] = attachmentsJson(files_);
    const qint64 account = options_.accountId;
    const std::optional<QString> draftId = options_.draftId;
    const auto onDone = options_.onDone;
    try {
        if (draftId) {
            QCoro::Task<> patching = api->aggiornaBozza(account, *draftId, std::move(message));
            co_await std::move(patching);
        } else {
            QCoro::Task<> creating = api->creaBozza(account, std::move(message));
            co_await std::move(creating);
        }
    } catch (const std::exception&) {
        tellSaveEnded(inFlight, QStringLiteral("Salvataggio bozza non riuscito."), true);
        if (self) {
            saving_ = false;
            refresh();
        }
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Bozza salvata."));
    if (onDone)
        onDone(QStringLiteral("drafts"));
    if (self && options_.onClose)
        options_.onClose();
}

// Answers whether the typed content may be lost: true at once when there is none, otherwise by
// asking. The leave guard and requestClose both rely on it. It only answers, and closes or clears
// nothing itself.
QCoro::Task<bool> Compose::mayDropTyped() {
    if (!hasTypedContent())
        co_return true;
    const QPointer<Compose> self(this);
    QCoro::Task<bool> asking = showVConfirm(
        this, QStringLiteral("Chiudi senza salvare"),
        QStringLiteral("Il messaggio non è stato inviato né salvato: quello che hai scritto "
                       "andrà perso. Per tenerlo usa \"Salva come bozza\"."),
        QStringLiteral("Chiudere il messaggio?"), {.destructive = true});
    const bool confirmed = co_await std::move(asking);
    // False when the window went away while the question was open, even if the answer was yes.
    co_return self&& confirmed;
}

QCoro::Task<> Compose::requestClose() {
    if (sending_ || saving_)
        co_return;
    const QPointer<Compose> self(this);
    QCoro::Task<bool> asking = mayDropTyped();
    const bool confirmed = co_await std::move(asking);
    // The flags are tested again because a send or a save can have begun while the question was
    // open. Closing is then left to that operation.
    if (!self || !confirmed || sending_ || saving_)
        co_return;
    if (options_.onClose)
        options_.onClose();
}

QString Compose::escapeHtml(QString text) {
    // The ampersand has to come first. After the others it would escape their results as well, and
    // "<" would end up as "&amp;lt;" instead of "&lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// Builds the block that finalBody sets between the text and the signature, one bulleted row per
// link. The leading break keeps it apart from the text. An empty list would still give the
// heading, so resolveLinks returns before calling this when there are no links.
QString Compose::linksHtml(const QList<QPair<QString, QString>>& shared) {
    QStringList rows;
    for (const auto& [name, url] : shared) {
        rows << QStringLiteral("• <a href=\"") + escapeHtml(url) + QStringLiteral("\">") +
                    escapeHtml(name) + QStringLiteral("</a>");
    }
    return QStringLiteral("<br><div><b>File condivisi (sola visualizzazione):</b><br>") +
           rows.join(QStringLiteral("<br>")) + QStringLiteral("</div>");
}

// Chooses the simplest form that can hold the parts. A continued draft is returned untouched; a
// text with nothing to add, or with a plain signature only, stays plain text, so "Ciao" with the
// signature "Anna" gives "Ciao", an empty line and "Anna". An HTML signature or any link turns the
// whole message into HTML, in the order text, links, signature.
Compose::Body Compose::finalBody(bool draft, const QString& body, const QString& draftBodyType,
                                 const QString& signature, const QString& linksHtml) {
    if (draft)
        return {body, draftBodyType};
    if (signature.isEmpty() && linksHtml.isEmpty())
        return {body, QStringLiteral("Text")};
    const bool sigHtml = looksLikeHtml(signature);
    QString sig = shrinkSignatureHtml(signature);
    if (!sigHtml && linksHtml.isEmpty())
        return {body + QStringLiteral("\n\n") + sig, QStringLiteral("Text")};
    const auto breaks = [](QString text) {
        // Escaped first and broken into lines second, since the other order would escape the new
        // tags too. The text "a<b", a line break and "c" becomes "a&lt;b<br>c".
        return escapeHtml(std::move(text)).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    // A plain signature gets here only because links forced HTML, and needs the same treatment as
    // the text. One that is HTML already must not be escaped, or the reader would see its tags.
    if (!sigHtml)
        sig = breaks(sig);
    QString html = QStringLiteral("<div>") + breaks(body) + QStringLiteral("</div>") + linksHtml;
    if (!sig.isEmpty())
        html += QStringLiteral("<br>") + sig;
    return {html, QStringLiteral("HTML")};
}

// Puts the message in the form the service takes. The "to" and "cc" lists are present even when
// empty, while "bcc" is left out altogether when there is no hidden recipient. Attachments are not
// handled here; the callers add them for new messages.
Json Compose::payload(const QString& to, const QString& cc, const QString& bcc,
                      const QString& subject, const Body& body) {
    Json payload = Json::object();
    payload["to"] = addressList(parseAddresses(to));
    payload["cc"] = addressList(parseAddresses(cc));
    const QStringList hidden = parseAddresses(bcc);
    if (!hidden.isEmpty())
        payload["bcc"] = addressList(hidden);
    payload["subject"] = subject.toStdString();
    payload["body"] = body.body.toStdString();
    payload["bodyType"] = body.bodyType.toStdString();
    return payload;
}

// The bytes travel as Base64 text because JSON has no binary type. That makes them a third longer,
// 300 bytes giving 400 characters, whereas usedBytes counts the 300.
Json Compose::attachmentsJson(const QList<MailAttachmentRecord>& files) {
    Json list = Json::array();
    for (const MailAttachmentRecord& file : files) {
        list.push_back(Json{{"name", file.name.toStdString()},
                            {"contentType", file.type.toStdString()},
                            {"contentBytes", file.bytes.toBase64().toStdString()}});
    }
    return list;
}

// Collects the addresses of the three fields in the order To, Cc, Bcc, each once at its first
// place. An address written in two fields is thus named once in the share request. They are
// compared exactly, so two spellings that differ in case count as two.
QStringList Compose::linkRecipients(const QString& to, const QString& cc, const QString& bcc) {
    QStringList recipients;
    for (const QString& text : {to, cc, bcc}) {
        for (const QString& address : parseAddresses(text)) {
            if (!recipients.contains(address))
                recipients << address;
        }
    }
    return recipients;
}

// Meant for a count of at least 1: 1 gives "Un file supera" and 3 gives "3 file superano", with
// noun and verb agreeing. pickFiles calls it only when something was refused.
QString Compose::refusedFilesMessage(int refused) {
    return (refused == 1 ? QStringLiteral("Un file supera")
                         : QString::number(refused) + QStringLiteral(" file superano")) +
           QStringLiteral(" il limite di invio (") + mbText() +
           QStringLiteral(
               " in totale). Caricalo su Drive e allegalo da lì: verrà inviato come "
               "link di condivisione.");
}

// Names the links separately when there are any, since they go as addresses and not as
// attachments. Without links, 1 gives "File allegato." and 3 gives "3 file allegati.";
// pickFromDrive does not call it when both counts are 0.
QString Compose::driveAddedMessage(int files, int links) {
    if (links > 0) {
        return countPhrase(files, QStringLiteral("%1 allegato, "),
                           QStringLiteral("%1 allegati, ")) +
               QString::number(links) + QStringLiteral(" come link di condivisione.");
    }
    if (files == 1)
        return QStringLiteral("File allegato.");
    return QString::number(files) + QStringLiteral(" file allegati.");
}

}  // namespace vellutara
