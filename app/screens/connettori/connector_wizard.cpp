/*
 * Holds a turn-by-turn chat: send adds the user's bubble, locks the input, awaits the assistant
 * and adds its reply or an apology. Both kinds of message go through append, which builds the
 * scrolling box at the first one and keeps messages_ in step with the bubbles. busy_ allows one
 * request at a time, and refresh turns it and the field's text into the enabled state of the
 * controls, so it must run after either changes. An answer that names a connector also makes the
 * channel list reload.
 */
#include "screens/connettori/connector_wizard.h"

#include "controls/accessible_role.h"
#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/canali_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kBubbleTextSize = 14;
constexpr int kBubbleRadius = 14;
// A bubble never takes the whole width of the box, so the two sides stay apart.
constexpr double kBubbleShare = 0.8;

// One message: the user's on the primary colour at the right, the assistant's on the muted
// fill at the left.
class Bubble : public QWidget {
public:
    explicit Bubble(const WizardMessage& message) : me_(message.me) {
        setObjectName(me_ ? QStringLiteral("messaggio-utente")
                          : QStringLiteral("messaggio-assistente"));
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(message.text);
        text_ = new ToneText(
            message.text,
            {.pixelSize = kBubbleTextSize, .colour = [me = me_](const VTokens& tokens) {
                 return me ? tokens.primaryForeground : tokens.foreground;
             }});
        Column{padding(12, 8), text_}.applyTo(this);
    }

    QString text() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VTokens& tokens = VThemeX::v(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(me_ ? tokens.primary : tokens.muted);
        painter.drawRoundedRect(QRectF(rect()), kBubbleRadius, kBubbleRadius);
    }

private:
    bool me_;
    ToneText* text_;
};

// A bubble on its side of the line, at most a share of the width.
class BubbleLine : public QWidget {
public:
    explicit BubbleLine(const WizardMessage& message)
        : me_(message.me), bubble_(new Bubble(message)) {
        // The bubble is created without a parent; from here the line owns it. The line has no
        // layout, so resizeEvent places the bubble by hand.
        bubble_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on how the text wraps, so the layout above has to ask for it at the
        // width it really gives.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return bubbleSize(width).height(); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize size = bubbleSize(width());
        // The user's bubble is pushed right by the width left over: in a line of 500 with a bubble
        // of 400 it starts at x 100. The assistant's starts at 0.
        bubble_->setGeometry(me_ ? width() - size.width() : 0, 0, size.width(), size.height());
    }

private:
    QSize bubbleSize(int width) const {
        // With a width of 500 the limit is 400: a bubble that would like 620 gets 400 and wraps,
        // one that needs 90 stays at 90. The lower bound of 1 keeps the width positive before the
        // line has been laid out.
        const int most = std::max(1, int(width * kBubbleShare));
        const int wide = std::min(most, bubble_->sizeHint().width());
        return {wide, bubble_->heightForWidth(wide)};
    }

    bool me_;
    Bubble* bubble_;
};

// The bordered box the bubbles scroll in.
class TranscriptFrame : public QWidget {
public:
    explicit TranscriptFrame(QWidget* child) {
        setObjectName(QStringLiteral("conversazione"));
        // The padding of one pixel keeps the scrolled content off the border drawn below.
        Column{padding(1), child}.applyTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VThemeX::v(this).border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

}  // namespace

QString wizardReplyText(const Rec& answer) {
    // Only null passes to the next key. With a null "reply" and "message" set to "ok" the result
    // is "ok", but an empty "reply" counts as an answer and is returned as it is.
    for (const char* key : {"reply", "message"}) {
        const Json& value = answer.raw(key);
        if (!value.is_null())
            return jsonText(value);
    }
    return QStringLiteral("Fatto.");
}

ConnectorWizard::ConnectorWizard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wizard-connettori"));
    text_ = new VTextController(QString(), this);
    field_ = new VTextField(
        {.controller = text_,
         .placeholder = QStringLiteral("Es. collega WhatsApp per le notifiche clienti..."),
         .onSubmitted = [this](const QString&) { send(); },
         .onChanged =
             [this](const QString&) {
                 refresh();
             }});
    send_ = new VButton({.label = QStringLiteral("Invia"),
                         .icon = lucide::kSend,
                         .variant = VVariant::primary,
                         .size = VSize::icon});
    transcriptHost_ = new QWidget;
    // The host gets its empty layout now because append adds the frame through layout(). It stays
    // hidden until there is a message, so no empty box shows.
    Column{}.applyTo(transcriptHost_);
    transcriptHost_->hide();

    auto* content =
        Column{spacing(12),
               new ToneText(QStringLiteral("Scrivi in linguaggio naturale, es. \"collega "
                                           "WhatsApp\" o \"voglio ricevere le email su "
                                           "Telegram\" — stesso motore della chat principale, "
                                           "dedicato ai connettori."),
                            {.pixelSize = kBubbleTextSize,
                             .colour =
                                 [](const VTokens& tokens) {
                                     return tokens.mutedForeground;
                                 }}),
               transcriptHost_,
               Row{spacing(8), Flex(1, Align(Qt::AlignVCenter, field_)),
                   Align(Qt::AlignVCenter, send_)}}
            .build();
    Column{new VSection({.title = QStringLiteral("Collega o gestisci un connettore"),
                         .child = content,
                         .padding = kSectionPadding})}
        .applyTo(this);
    // Comes last because it uses the controller, the field and the button made above; it leaves
    // the button without an action while the text is empty.
    refresh();
}

ConnectorWizard::~ConnectorWizard() = default;

void ConnectorWizard::refresh() {
    field_->setEnabled(!busy_);
    // Text made only of spaces counts as empty, the same test send applies.
    const bool ready = !busy_ && !text_->text().trimmed().isEmpty();
    send_->setOnPressed(ready ? std::function<void()>([this] { send(); }) : nullptr);
}

void ConnectorWizard::append(WizardMessage message) {
    if (!transcript_) {
        auto* inner = new QWidget;
        Keep(bubbles_, Column{padding(10), spacing(8)}).applyTo(inner);
        // It does not follow new messages by itself: the user scrolls to them.
        transcript_ = new CappedScroll(inner, [](const QWidget&) { return kTranscriptCap; });
        // The content follows the width of the viewport, so the bubbles wrap instead of scrolling
        // sideways.
        transcript_->setWidgetResizable(true);
        transcriptHost_->layout()->addWidget(new TranscriptFrame(transcript_));
        transcriptHost_->show();
    }
    // The bubble is built before the message is moved into the list; the other way round it would
    // read a moved-from text.
    bubbles_->addWidget(new BubbleLine(message));
    messages_.push_back(std::move(message));
    // A scroll area does not learn by itself that its content grew.
    transcript_->updateGeometry();
}

QCoro::Task<> ConnectorWizard::send() {
    const QString text = text_->text().trimmed();
    // Submitting from the field does not go through the button, so the conditions are tested here
    // again.
    if (text.isEmpty() || busy_)
        co_return;
    const QPointer<ConnectorWizard> self(this);
    append({.me = true, .text = text});
    // Set before the await, so a second submit returns at the test above. The text was copied
    // first, so clearing the field does not touch the request.
    busy_ = true;
    text_->clear();
    refresh();
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    QString reply;
    bool refreshChannels = false;
    try {
        QCoro::Task<Rec> request = container.read(canaliApiProvider)->chiediAlWizard(text);
        const Rec answer = co_await std::move(request);
        reply = wizardReplyText(answer);
        // This is the last step of the try, so after a failure the flag is still false and the
        // channels are not reloaded.
        refreshChannels = !answer.raw("connector").is_null();
    } catch (const std::exception&) {
        // The error becomes an ordinary reply and the function goes on, so the input is unlocked
        // after a failure too.
        reply = QStringLiteral("Non sono riuscito a rispondere, riprova.");
    }
    // The wizard may have been destroyed during the await. Everything below uses its members or
    // looks up its scope, so this test must come first.
    if (!self)
        co_return;
    append({.me = false, .text = reply});
    if (refreshChannels)
        kit::ProviderScope::of(this).invalidate(connectorsProvider);
    // Unlocked only after the reply is in the transcript, so a new question cannot come before the
    // answer to the last one.
    busy_ = false;
    refresh();
}

}  // namespace vellutara
