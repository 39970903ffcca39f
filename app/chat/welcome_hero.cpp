/*
 * Greets the user on an empty chat in a fixed sequence: a typed greeting, then a typed question,
 * then a set of suggestion chips that can be clicked. The first show event starts it, and each
 * typed text starts the next stage through its onDone callback. One-way flags in Private keep a
 * stage from running twice. Two animation controllers belong to the hero: one makes the glow
 * behind the brand tile pulse while the hero is shown, the other brings the chips in. A clicked
 * chip hands its text to onPick.
 */
#include "chat/welcome_hero.h"

#include "controls/brand_icon_tile.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/page_scroll.h"
#include "controls/typing_text.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/provider_scope.h"
#include "state/auth_provider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

// `text` is UTF-8 and serves twice: it is the chip's label and the exact string given to onPick.
struct Suggestion {
    char32_t icon;
    const char* text;
};

constexpr Suggestion kSuggestions[] = {
    {lucide::kReceipt, "Quanto ho fatturato questo mese?"},
    {lucide::kCoins, "Quali fatture devo ancora incassare?"},
    {lucide::kCalendarDays, "Che scadenze fiscali ho in arrivo?"},
    {lucide::kFileText, "Prepara un preventivo per un cliente"},
};

constexpr int kMaxWidth = 720;
constexpr int kGlowMs = 4000;  // one way; a whole pulse is twice this
constexpr int kTileGap = 14;
constexpr int kQuestionGap = 10;
constexpr int kSuggestionsGap = 26;
constexpr int kChipGap = 10;
constexpr int kEntranceMs = 420;
// With chips 100 px high in all, the entrance starts 8 px low.
constexpr double kEntranceDrop = 0.08;  // of the suggestions' height

constexpr int kGreetingStartMs = 350;
constexpr int kGreetingCharMs = 42;
constexpr int kQuestionStartMs = 200;
constexpr int kQuestionCharMs = 30;
constexpr double kGreetingLineHeight = 1.15;
// A share of the text size, so the tracking scales with it: -0.025 * 42 is -1.05 px for the large
// greeting.
constexpr double kGreetingTracking = -0.025;

// The chip.
constexpr double kChipRadius = 18;
constexpr double kSuggestionChipIcon = 16;
constexpr int kChipIconGap = 9;
constexpr int kChipPaddingX = 16;
constexpr int kChipPaddingY = 10;
constexpr int kChipHoverMs = 140;
constexpr int kChipPressMs = 100;
constexpr double kChipPressScale = 0.97;

// The first three are pixel sizes of the tile and the two texts; questionSpace is the least height
// kept free for the question before it is typed.
struct HeroSizes {
    double tile;
    double greeting;
    double question;
    int questionSpace;
};

HeroSizes sizesFor(bool compact) {
    return compact ? HeroSizes{52, 28, 16, 20} : HeroSizes{68, 42, 20, 26};
}

// The brand tile on a soft glow that swells and fades.
class GlowTile final : public QWidget {
public:
    GlowTile(double tile, kit::AnimationController* glow, QWidget* parent = nullptr)
        : QWidget(parent), tile_(tile), glow_(glow) {
        // The 40 px of room is what the glow needs at its widest: 28 + tile + 12. A tile of 68
        // gives a side of 108 and a glow that goes from 96 to 108, so it reaches the edge without
        // being cut.
        const int side = int(std::ceil(tile + 40));
        setFixedSize(side, side);
        auto* brand = new BrandIconTile(tile, this);
        const int offset = (side - brand->sizeHint().width()) / 2;
        brand->move(offset, offset);
        // The glow is read from the controller at paint time, so a new value needs no more than a
        // repaint.
        connect(glow, &kit::AnimationController::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeX::v(this);
        // first() below must not be called on an empty list, so a theme without a button gradient
        // gets no glow.
        if (tokens.buttonGradient.isEmpty())
            return;
        const double glow = glow_->value();
        const double diameter = 28 + tile_ + 12 * glow;
        const QPointF centre = QRectF(rect()).center();
        QRadialGradient gradient(centre, diameter / 2);
        // The pulse changes size and strength together: the centre's opacity goes from 0.30 to
        // 0.42 while the rim stays transparent, which leaves the circle without a visible edge.
        gradient.setColorAt(0, withOpacity(tokens.buttonGradient.first(), 0.30 + 0.12 * glow));
        gradient.setColorAt(1, withOpacity(tokens.buttonGradient.first(), 0.0));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
    }

private:
    double tile_;
    kit::AnimationController* glow_;
};

// The chips in lines, each line centred, 10 px apart both ways.
class ChipWrap final : public QWidget {
public:
    explicit ChipWrap(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Chips flow in the order they are added. Adding places nothing by itself; arrange() does that
    // on the next resize.
    void add(QWidget* chip) {
        chip->setParent(this);
        chips_.append(chip);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override {
        int width = 0;
        // Asks for the width of all chips on one line, up to kMaxWidth. Each chip counts a gap
        // after it, so the last one is taken off again, and with no chips the result is held at 0.
        for (const QWidget* chip : chips_) width += chip->sizeHint().width() + kChipGap;
        width = std::min(kMaxWidth, std::max(0, width - kChipGap));
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (const QWidget* chip : chips_) widest = std::max(widest, chip->sizeHint().width());
        // The width asked for stops at 200, so one long suggestion cannot keep the column wide;
        // arrange() narrows a chip that does not fit.
        return {std::min(widest, 200), heightForWidth(widest)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measuring and placing share this one routine, so heightForWidth() and the real layout cannot
    // disagree. With `apply` false no chip is touched. For a width of 300 and three chips of 140
    // by 40, two fit (140 + 10 + 140 = 290), the third wraps, and the height is 40 + 10 + 40 = 90.
    int arrange(int width, bool apply) const {
        QList<QList<QWidget*>> lines{{}};
        int lineWidth = 0;
        for (QWidget* chip : chips_) {
            const int chipWidth = std::min(width, chip->sizeHint().width());
            // A line that is still empty takes its chip whatever the width, so a very wide chip
            // gets a line to itself and no blank line comes before it.
            if (!lines.last().isEmpty() && lineWidth + kChipGap + chipWidth > width) {
                lines.append(QList<QWidget*>());
                lineWidth = 0;
            }
            lineWidth += (lines.last().isEmpty() ? 0 : kChipGap) + chipWidth;
            lines.last().append(chip);
        }
        int y = 0;
        for (const QList<QWidget*>& line : lines) {
            // Happens only when there are no chips: the list starts with one empty line, and
            // skipping it makes the height 0.
            if (line.isEmpty())
                continue;
            int used = 0;
            int height = 0;
            for (QWidget* chip : line) {
                used += std::min(width, chip->sizeHint().width());
                height = std::max(height, chip->sizeHint().height());
            }
            used += kChipGap * int(line.size() - 1);
            // In the example of 300 px, a line using 290 starts at x = 5.
            int x = std::max(0, (width - used) / 2);
            for (QWidget* chip : line) {
                const int chipWidth = std::min(width, chip->sizeHint().width());
                if (apply)
                    chip->setGeometry(x, y, chipWidth, height);
                x += chipWidth + kChipGap;
            }
            y += height + kChipGap;
        }
        // Every line added a gap below itself; the last one is not part of the height.
        return std::max(0, y - kChipGap);
    }

    QList<QWidget*> chips_;
};

// "Anna Maria" gives "Anna"; an empty or blank name gives an empty string, which greeting() relies
// on to leave out the comma.
QString firstWord(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

}  // namespace

// SuggestionChip

SuggestionChip::SuggestionChip(char32_t icon, QString text, bool compact,
                               std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent),
      icon_(icon),
      text_(std::move(text)),
      compact_(compact),
      hover_(new kit::AnimationController(kChipHoverMs, this)),
      press_(new kit::AnimationController(kChipPressMs, this)) {
    setOnTap(std::move(onTap));
    setAccessibleName(text_);
    setAttribute(Qt::WA_NoSystemBackground);
    // The chip keeps the size its text needs; ChipWrap alone decides where it goes and whether it
    // must be narrower.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
    connect(this, &Hoverable::pressedChanged, this, [this](bool pressed) {
        if (pressed)
            press_->forward();
        else
            press_->reverse();
    });
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(press_, &kit::AnimationController::valueChanged, this, [this] { update(); });
}

// sizeHint() and paintEvent() both take the size from here; if they differed, the text would no
// longer fit the box measured for it.
double SuggestionChip::textSize() const {
    return compact_ ? 13 : 14;
}

// Called for every chip at each step of the entrance. It changes only how the chip is drawn, not
// its geometry, so the layout stays still while the chips rise.
void SuggestionChip::setEntrance(double opacity, double offset) {
    if (opacity_ == opacity && offset_ == offset)
        return;
    opacity_ = opacity;
    offset_ = offset;
    update();
}

QSize SuggestionChip::sizeHint() const {
    const QFontMetricsF metrics(interFont(textSize()));
    // The same paddings, icon and gap that paintEvent() steps through from left to right, so a
    // change to one must be made in the other. Rounding up keeps a fractional text width from
    // being lost.
    const double width =
        2 * kChipPaddingX + kSuggestionChipIcon + kChipIconGap + metrics.horizontalAdvance(text_);
    const double height = 2 * kChipPaddingY + std::max(kSuggestionChipIcon, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void SuggestionChip::paintEvent(QPaintEvent*) {
    // Before its entrance the chip draws nothing but still takes up its place.
    if (opacity_ <= 0.0)
        return;
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.translate(0, offset_);
    // Held down, the chip shrinks about its centre.
    const double scale = 1.0 - (1.0 - kChipPressScale) * press_->value();
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const double hover = hover_->value();
    // The half-pixel inset puts the 1 px border on whole pixels and inside the widget, where it is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = mix(tokens.card, tokens.popover, hover);
    const QColor border = mix(tokens.border, withOpacity(tokens.primary, 0.55), hover);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(squircle(box, kChipRadius));

    double x = kChipPaddingX;
    paintLucide(painter, QRectF(x, 0, kSuggestionChipIcon, height()), icon_, kSuggestionChipIcon,
                tokens.primary);
    x += kSuggestionChipIcon + kChipIconGap;
    painter.setFont(interFont(textSize()));
    painter.setPen(tokens.foreground);
    painter.drawText(QRectF(x, 0, width() - x - kChipPaddingX + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// WelcomeHero

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that members have types local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct WelcomeHero::Private {
    bool compact = false;
    std::function<void(const QString&)> onPick;
    HeroSizes sizes{};
    // These three mark the stages reached, in this order, and are not reset, so hiding and showing
    // the hero does not replay the sequence.
    bool started = false;
    bool subtitle = false;
    bool suggestions = false;
    QString greeting;
    QScrollArea* scroll = nullptr;
    QWidget* greetingSlot = nullptr;
    QWidget* questionSlot = nullptr;
    // Both texts stay null until their stage begins, so code that may run earlier, such as
    // restyle(), has to test them.
    TypingText* greetingText = nullptr;
    TypingText* questionText = nullptr;
    ChipWrap* wrap = nullptr;
    QList<SuggestionChip*> chips;
    kit::AnimationController* glow = nullptr;
    kit::AnimationController* entrance = nullptr;
};
#pragma GCC diagnostic pop

WelcomeHero::WelcomeHero(bool compact, std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->compact = compact;
    d->onPick = std::move(onPick);
    d->sizes = sizesFor(compact);

    d->glow = new kit::AnimationController(kGlowMs, this);
    // The two connections make the pulse endless: the end of each run starts the other direction.
    // Nothing moves until showEvent() gives the first push.
    connect(d->glow, &kit::AnimationController::completed, this, [this] { d->glow->reverse(); });
    connect(d->glow, &kit::AnimationController::dismissed, this, [this] { d->glow->forward(); });
    d->entrance = new kit::AnimationController(kEntranceMs, this);
    // Opacity and rise follow separate curves from the same value. The handler uses d->wrap and
    // d->chips, which are created further down; that works because the entrance is not run before
    // showSuggestions().
    connect(d->entrance, &kit::AnimationController::valueChanged, this, [this](double value) {
        const double opacity = kit::easeOut(value);
        const double offset = (1.0 - kit::easeOutCubic(value)) * kEntranceDrop * d->wrap->height();
        for (SuggestionChip* chip : d->chips) chip->setEntrance(opacity, offset);
    });

    auto* column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(16, 16, 16, 16);
    items->setSpacing(0);
    items->addWidget(new GlowTile(d->sizes.tile, d->glow), 0, Qt::AlignHCenter);
    items->addSpacing(kTileGap);
    // Each slot holds its line's room before the text comes, and grows with the lines the
    // text wraps onto in a narrow column.
    d->greetingSlot = new QWidget;
    // Rounded up: 42 * 1.15 = 48.3 reserves 49 px, and the compact 28 * 1.15 = 32.2 reserves 33.
    d->greetingSlot->setMinimumHeight(int(std::ceil(d->sizes.greeting * kGreetingLineHeight)));
    new QVBoxLayout(d->greetingSlot);
    d->greetingSlot->layout()->setContentsMargins(0, 0, 0, 0);
    items->addWidget(d->greetingSlot);
    items->addSpacing(kQuestionGap);
    d->questionSlot = new QWidget;
    d->questionSlot->setMinimumHeight(d->sizes.questionSpace);
    new QVBoxLayout(d->questionSlot);
    d->questionSlot->layout()->setContentsMargins(0, 0, 0, 0);
    items->addWidget(d->questionSlot);
    items->addSpacing(kSuggestionsGap);
    d->wrap = new ChipWrap;
    for (const Suggestion& suggestion : kSuggestions) {
        const QString text = QString::fromUtf8(suggestion.text);
        // The text is captured by value because the loop's copy is gone by the time of a click.
        // The stage is checked here as well as through setInteractive(), and onPick may be empty.
        auto* chip = new SuggestionChip(suggestion.icon, text, compact, [this, text] {
            if (d->suggestions && d->onPick)
                d->onPick(text);
        });
        // The chips are created at once, inert and fully transparent, so the column already has
        // its final height and does not jump when they appear.
        chip->setInteractive(false);
        chip->setEntrance(0.0, 0.0);
        d->wrap->add(chip);
        d->chips.append(chip);
    }
    items->addWidget(d->wrap);

    // Centred both ways while there is room; scrolling when there is not.
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addStretch(1);
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum; the
    // side stretches then share the rest. A page 1000 px wide leaves 140 on each side of the 720.
    across->addWidget(column, 100);
    across->addStretch(1);
    rows->addLayout(across);
    rows->addStretch(1);
    d->scroll = pageScroll(page, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(d->scroll);

    // The typed texts are given their colour when created, so a theme change has to be passed on
    // to them through restyle().
    VThemeScope::watch(this, [this] {
        restyle();
        update();
    });
}

WelcomeHero::~WelcomeHero() = default;

// The ranges work on whole hours: 13:59 is still "Buongiorno", 14:00 is "Buon pomeriggio", and
// 18:00 to 04:59 is "Buonasera". An invalid time has hour -1 and also ends up in the last case.
QString WelcomeHero::greeting(const QString& displayName, QTime now) {
    const int hour = now.hour();
    QString salutation;
    if (hour >= 5 && hour <= 13)
        salutation = QStringLiteral("Buongiorno");
    else if (hour >= 14 && hour <= 17)
        salutation = QStringLiteral("Buon pomeriggio");
    else
        salutation = QStringLiteral("Buonasera");
    const QString name = firstWord(displayName);
    return name.isEmpty() ? salutation : salutation + QStringLiteral(", ") + name;
}

QString WelcomeHero::greetingText() const {
    return d->greeting;
}

bool WelcomeHero::questionShown() const {
    return d->subtitle;
}

bool WelcomeHero::suggestionsShown() const {
    return d->suggestions;
}

QList<SuggestionChip*> WelcomeHero::chips() const {
    return d->chips;
}

void WelcomeHero::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!d->started)
        startGreeting();
    // Qt also sends show events when a minimised window comes back, so a pulse that is already
    // running is left alone.
    if (!d->glow->isAnimating())
        d->glow->forward();
    // Theme changes that came while the hero was hidden were skipped by restyle(); this call
    // catches up with them.
    restyle();
}

void WelcomeHero::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without this the endless pulse would go on ticking for a hero nobody sees. The typing and
    // the entrance are not stopped here.
    d->glow->stop();
}

// The name and the hour are read once, on the first show, so a later sign-in or a change of hour
// does not alter the greeting. Without a provider container or a user the name stays empty and the
// salutation stands alone.
void WelcomeHero::startGreeting() {
    d->started = true;
    QString name;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        const AuthState& session = container->read(authProvider);
        if (session.user())
            name = session.user()->name;
    }
    // Stored apart from the widget so greetingText() returns the whole greeting while it is still
    // being typed.
    d->greeting = greeting(name, QTime::currentTime());
    const double size = d->sizes.greeting;
    d->greetingText = new TypingText({.text = d->greeting,
                                      .style = {.pixelSize = size,
                                                .weight = QFont::DemiBold,
                                                .color = VThemeX::v(this).foreground,
                                                .letterSpacing = kGreetingTracking * size,
                                                .lineHeight = kGreetingLineHeight},
                                      .startDelayMs = kGreetingStartMs,
                                      .charDelayMs = kGreetingCharMs,
                                      .onDone = [this] { showQuestion(); },
                                      .alignment = Qt::AlignHCenter,
                                      .wrap = true});
    d->greetingSlot->layout()->addWidget(d->greetingText);
}

void WelcomeHero::showQuestion() {
    // A second run would add another text to the slot.
    if (d->subtitle)
        return;
    d->subtitle = true;
    d->questionText = new TypingText(
        {.text = QStringLiteral("Come posso aiutarti oggi?"),
         .style = {.pixelSize = d->sizes.question, .color = VThemeX::v(this).mutedForeground},
         .startDelayMs = kQuestionStartMs,
         .charDelayMs = kQuestionCharMs,
         .onDone = [this] { showSuggestions(); },
         .alignment = Qt::AlignHCenter,
         .wrap = true});
    d->questionSlot->layout()->addWidget(d->questionText);
}

void WelcomeHero::showSuggestions() {
    if (d->suggestions)
        return;
    d->suggestions = true;
    // The chips accept clicks from the start of their entrance, not from its end. The flag is set
    // first because their tap handler checks it.
    for (SuggestionChip* chip : d->chips) chip->setInteractive(true);
    d->entrance->forward(0.0);
}

void WelcomeHero::restyle() {
    if (!isVisible())
        return;
    const VTokens& tokens = VThemeX::v(this);
    if (d->greetingText)
        d->greetingText->setColor(tokens.foreground);
    if (d->questionText)
        d->questionText->setColor(tokens.mutedForeground);
}

}  // namespace vellutara
