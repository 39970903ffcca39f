// Every colour the App gives text, badges and the rings of controls, measured against the ground
// it is drawn on, painted as the App paints it: the tokens' glass card over the aurora, at its
// darkest and at its lightest pixel in a desktop and a phone window, in both themes; what a
// palette recolours (the brand colour) under every palette too, each over its own aurora. Text
// needs 4.5:1, the ring that shows a control 3:1 (the accessibility guidelines' contrast of
// relative luminances). The badges and the other controls are the real ones, grabbed over that
// ground and read back pixel by pixel.

#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/glass.h"
#include "core/palettes.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "models/fatture.h"
#include "pixel_colours.h"
#include "screens/commercialista/commercialista_colours.h"
#include "screens/connettori/m365_parts.h"
#include "screens/fatture/fattura_chips.h"
#include "screens/fatture/fatture_widgets.h"
#include "screens/preventivi/preventivi_colours.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "screens/preventivi/stato_badge.h"
#include "screens/proposte/proposal_common.h"
#include "screens/scadenze/scadenze_parts.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

constexpr double kText = 4.5;
constexpr double kControl = 3.0;

// One pixel of a ground, and where it was found, for the failure message.
struct GroundPixel {
    QColor colour;
    QString where;
};

// The two ends of a ground: the darkest pixel of the glass over the aurora and the lightest one,
// in a desktop and in a phone window.
struct Ground {
    GroundPixel darkest;
    GroundPixel lightest;
    QList<GroundPixel> both() const { return {darkest, lightest}; }
};

struct TokenSet {
    QString name;
    VTokens tokens;
};

// The base tokens of a theme and, with `palettes`, every palette's too: the brand colours and
// the aurora a palette recolours.
std::vector<TokenSet> tokenSets(bool dark, bool palettes) {
    std::vector<TokenSet> sets{
        {QStringLiteral("base"), dark ? VTokens::darkTokens() : VTokens::light()}};
    if (palettes) {
        for (const PaletteDef& palette : kPalettes)
            sets.push_back({palette.id, test::paletteTokens(palette.id, dark)});
    }
    return sets;
}

// What a text or badge lies on: the glass of a card, bar or page over the aurora, or a row of a
// list on the page's content card, one fill over the other, lighter in both themes.
enum class Surface { glass, listRow };

QString surfaceName(Surface surface) {
    return surface == Surface::glass ? QStringLiteral("glass") : QStringLiteral("list row");
}

// A page's glass card filling a window over the aurora, as the App lays one on the other.
QImage glassOverAurora(const VTokens& tokens, QSize size) {
    VThemeScope scope(tokens);
    auto* aurora = new AuroraBackground(new GlassSurface(nullptr, {.radius = 0.0}));
    scope.setChild(aurora);
    scope.resize(size);
    scope.show();
    if (!test::waitUntil([&] { return aurora->hasImage(); }))
        return {};
    return scope.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

const Ground& groundOf(const TokenSet& set, Surface surface = Surface::glass) {
    static std::map<std::tuple<bool, QString, Surface>, Ground> grounds;
    const std::tuple<bool, QString, Surface> key(set.tokens.isDark, set.name, surface);
    if (auto found = grounds.find(key); found != grounds.end())
        return found->second;
    Ground ground;
    double low = 2.0;
    double high = -1.0;
    for (const QSize size : {QSize(1440, 900), QSize(402, 860)}) {
        QImage image = glassOverAurora(set.tokens, size);
        if (surface == Surface::listRow) {
            QPainter painter(&image);
            painter.fillRect(image.rect(), fixed::contentCardFill(set.tokens.isDark));
            painter.fillRect(image.rect(), HoverRow::restFill(set.tokens.isDark));
        }
        // Inside the glass edge and its highlight.
        for (int y = 4; y < image.height() - 4; y += 2) {
            for (int x = 4; x < image.width() - 4; x += 2) {
                const QColor pixel = image.pixelColor(x, y);
                const double luminance = test::luminance(pixel);
                const auto where = [&] {
                    return QStringLiteral("%1 %2 at %3,%4 of %5x%6")
                        .arg(set.name, surfaceName(surface))
                        .arg(x)
                        .arg(y)
                        .arg(size.width())
                        .arg(size.height());
                };
                if (luminance < low) {
                    low = luminance;
                    ground.darkest = {pixel, where()};
                }
                if (luminance > high) {
                    high = luminance;
                    ground.lightest = {pixel, where()};
                }
            }
        }
    }
    return grounds.emplace(key, ground).first->second;
}

QString theme(bool dark) {
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// What stands between a text and the ground: nothing, a translucent fill over the ground, or an
// opaque fill.
QColor backing(const std::optional<QColor>& fill, const QColor& ground) {
    return fill ? test::paintOver(ground, *fill) : ground;
}

// Why `ink` on `fill` over each end of the ground reads below `minimum`; empty when it reads.
QStringList readingFaults(const QColor& ink, const std::optional<QColor>& fill,
                          const Ground& ground, double minimum) {
    QStringList faults;
    for (const GroundPixel& pixel : ground.both()) {
        const QColor under = backing(fill, pixel.colour);
        const double ratio = test::contrastRatio(test::paintOver(under, ink), under);
        if (ratio < minimum) {
            faults << QStringLiteral("%1 on %2 (%3) reads %4:1, not %5:1")
                          .arg(ink.name(QColor::HexArgb), under.name(), pixel.where)
                          .arg(ratio, 0, 'f', 2)
                          .arg(minimum);
        }
    }
    return faults;
}

// A colour of the tokens used as text, and what it lies on.
struct TokenText {
    const char* name;
    std::function<QColor(const VTokens&)> ink;
    // Absent: the ground itself.
    std::function<std::optional<QColor>(const VTokens&)> fill;
    // A palette recolours it: read under every palette, each over its own aurora.
    bool palettes = false;
};

const std::vector<TokenText>& tokenTexts() {
    static const std::vector<TokenText> texts{
        {"foreground", [](const VTokens& t) { return t.foreground; }, {}},
        {"mutedForeground", [](const VTokens& t) { return t.mutedForeground; }, {}},
        {"placeholder",
         [](const VTokens& t) {
             return buildToolkitTheme(t).palette.color(QPalette::PlaceholderText);
         },
         {}},
        {"destructive as text", [](const VTokens& t) { return tone::destructive(t); }, {}},
        {"link",
         [](const VTokens& t) { return buildToolkitTheme(t).palette.color(QPalette::Link); },
         {},
         true},
        {"accentForeground on accent", [](const VTokens& t) { return t.accentForeground; },
         [](const VTokens& t) {
             return std::optional<QColor>(t.accent);
         }},
        {"foreground on accent", [](const VTokens& t) { return t.foreground; },
         [](const VTokens& t) {
             return std::optional<QColor>(t.accent);
         }},
        {"primaryForeground on primary", [](const VTokens& t) { return t.primaryForeground; },
         [](const VTokens& t) { return std::optional<QColor>(t.primary); }, true},
        {"highlighted text",
         [](const VTokens& t) {
             return buildToolkitTheme(t).palette.color(QPalette::HighlightedText);
         },
         [](const VTokens& t) {
             return std::optional<QColor>(buildToolkitTheme(t).palette.color(QPalette::Highlight));
         },
         true},
    };
    return texts;
}

// Some pixels of the area stand apart from the ground they are drawn on: the ink of a stroke,
// the ring of a control. The contrast of the one furthest from it; `ground` absent: the colour
// most pixels of the area have (a badge's own pill).
QString drawnFault(const QString& what, const QImage& image, QRect area, double minimum,
                   std::optional<QColor> ground = std::nullopt) {
    const QColor under = ground ? *ground : test::groundColour(image, area);
    double ratio = 1.0;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRect box = area.intersected(pixels.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ratio = std::max(ratio, test::contrastRatio(pixels.pixelColor(x, y), under));
    }
    if (ratio >= minimum)
        return {};
    return QStringLiteral("%1 reads %2:1 on %3, not %4:1")
        .arg(what)
        .arg(ratio, 0, 'f', 2)
        .arg(under.name())
        .arg(minimum);
}

// A control laid on a flat patch of the ground, under the tokens, on show and settled.
class OnGround {
public:
    OnGround(const VTokens& tokens, const QColor& ground, QWidget* control)
        : scope_(std::make_unique<VThemeScope>(tokens)), control_(control) {
        auto* backdrop = new test::Backdrop(ground);
        auto* layout = new QVBoxLayout(backdrop);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(control, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch();
        scope_->setChild(backdrop);
        scope_->resize(control->sizeHint().expandedTo(QSize(40, 20)) + QSize(20 + 200, 20 + 20));
        scope_->show();
        test::settle(400);
    }

    QImage picture() const { return scope_->grab().toImage(); }
    // Where a part of the control lies in the picture.
    QRect place(const QWidget* part) const { return test::placeIn(part, scope_.get()); }
    QWidget* control() const { return control_; }

private:
    std::unique_ptr<VThemeScope> scope_;
    QWidget* control_;
};

// The badges of the App, each with the colour it is given where it is made.
struct BadgeCase {
    const char* name;
    std::function<QWidget*()> make;
    // Drawn in the brand colour, which a palette recolours.
    bool palettes = false;
};

VBadge* tinted(const char* label, QRgb colour) {
    return new VBadge({.label = QString::fromUtf8(label), .color = QColor::fromRgba(colour)});
}

VBadge* solid(const char* label, QRgb colour) {
    return new VBadge(
        {.label = QString::fromUtf8(label), .color = QColor::fromRgba(colour), .solid = true});
}

const std::vector<BadgeCase>& badgeCases() {
    static const std::vector<BadgeCase> cases{
        // The quote editor's and the invoice editor's unsaved work, the quotes list's drafts.
        {"Non salvato",
         [] {
             return tinted("Non salvato", fixed::kAmbra);
         }},
        {"Non salvata",
         [] {
             return tinted("Non salvata", fatture_colours::kTonoAttenzione);
         }},
        {"Da recuperare",
         [] {
             return tinted("Da recuperare", fixed::kDaRecuperare);
         }},
        // The invoice lists' exchange states and their own state badge.
        {"In invio",
         [] {
             return tinted("In invio", fatture_colours::kArdesia);
         }},
        {"Emessa",
         [] {
             return tinted("Emessa", fatture_colours::kArdesia);
         }},
        {"unknown exchange state",
         [] {
             return tinted("RIFIUTATA", fatture_colours::kGrigioBlu);
         }},
        {"Consegnata",
         [] {
             return solid("Consegnata", fatture_colours::kVerde);
         }},
        {"Errore SdI",
         [] {
             return solid("Errore SdI", fatture_colours::kRosso);
         }},
        {"invoice amber",
         [] {
             return tinted("Già in bozza", fatture_colours::kAmbra);
         }},
        {"invoice red",
         [] {
             return tinted("Errore", fatture_colours::kRosso);
         }},
        {"Pronta",
         [] {
             return tinted("Pronta", fatture_colours::kTonoOk);
         }},
        // The deadline screens' solid badges.
        {"deadline red",
         [] {
             return solid("Scade tra 12 giorni", scadenze_colours::kRosso);
         }},
        {"deadline amber",
         [] {
             return solid("Scade tra 60 giorni", scadenze_colours::kAmbra);
         }},
        // The tax regime's traffic light.
        {"semaforo giallo",
         [] {
             return new VBadge({.label = QStringLiteral("semaforo giallo"),
                                .color = regimeLightColour(QStringLiteral("giallo"))});
         }},
        {"semaforo rosso",
         [] {
             return new VBadge({.label = QStringLiteral("semaforo rosso"),
                                .color = regimeLightColour(QStringLiteral("rosso"))});
         }},
        {"semaforo verde",
         [] {
             return new VBadge({.label = QStringLiteral("semaforo verde"),
                                .color = regimeLightColour(QStringLiteral("verde"))});
         }},
        // The quotes' states, in colours of the tokens.
        {"bozza",
         [] {
             return new StatoBadge(QStringLiteral("bozza"));
         }},
        {"inviato",
         [] {
             return new StatoBadge(QStringLiteral("inviato"));
         }},
        {"accettato", [] { return new StatoBadge(QStringLiteral("accettato")); }, true},
        {"rifiutato",
         [] {
             return new StatoBadge(QStringLiteral("rifiutato"));
         }},
        {"in the text colour",
         [] {
             return new VBadge({.label = QStringLiteral("Amministratore"), .inText = true});
         }},
        // The pill badges of status words and counts.
        {"collegato", [] { return new VBadgeUi(QStringLiteral("collegato")); }, true},
        {"errore",
         [] {
             return new VBadgeUi(QStringLiteral("errore"), true);
         }},
        {"bell count",
         [] {
             return new VBadgeUi(QStringLiteral("28"), true, true);
         }},
        // The invoice editor's check chips: white on their tone.
        {"chip errore",
         [] {
             return new FatturaChip(FatturaTono::errore, QStringLiteral("Errori"), {"a", "b"});
         }},
        {"chip attenzione",
         [] {
             return new FatturaChip(FatturaTono::attenzione, QStringLiteral("Avvisi"), {"a"});
         }},
        {"chip info",
         [] {
             return new FatturaChip(FatturaTono::info, QStringLiteral("Note"), {"a"});
         }},
        {"chip ok",
         [] {
             return new FatturaChip(FatturaTono::ok, QStringLiteral("Pronta"), {});
         }},
    };
    return cases;
}

Fattura openInvoice(const QDate& due) {
    Fattura invoice;
    invoice.stato = QStringLiteral("emessa");
    invoice.dataScadenza = due.toString(Qt::ISODate);
    invoice.sdiState = QStringLiteral("ERROR");
    return invoice;
}

// The second line of a cell of two texts.
QWidget* lastText(QWidget* cell) {
    const QList<ToneText*> texts = cell->findChildren<ToneText*>();
    return texts.isEmpty() ? nullptr : texts.last();
}

// The circle of a list of radio options with one option.
QWidget* circleOf(ProposalRadios* radios) {
    for (QWidget* child : radios->findChildren<QWidget*>()) {
        if (child->size() == QSize(ProposalRadios::kCircle, ProposalRadios::kCircle) ||
            child->minimumSize() == QSize(ProposalRadios::kCircle, ProposalRadios::kCircle))
            return child;
    }
    return nullptr;
}

// Texts and controls in a colour given for its meaning, and the part of each to read.
struct ControlCase {
    const char* name;
    double minimum;
    // The control, and the part of it whose drawing is read (the control itself when null).
    std::function<std::pair<QWidget*, QWidget*>()> make;
    // Drawn in the brand colour, which a palette recolours.
    bool palettes = false;
};

const std::vector<ControlCase>& controlCases() {
    static const std::vector<ControlCase> cases{
        {"form error", kText,
         [] {
             auto* error = new FormError(QStringLiteral("Credenziali non valide."));
             return std::pair<QWidget*, QWidget*>(error, nullptr);
         }},
        {"field error", kText,
         [] {
             auto* field = new VFormField({.label = QStringLiteral("Email"),
                                           .field = new VTextField(VTextFieldOptions{}),
                                           .error = QStringLiteral("Indirizzo non valido.")});
             field->setFixedWidth(260);
             return std::pair<QWidget*, QWidget*>(field, field->errorLabel());
         }},
        {"guide link", kText,
         [] {
             auto* link = new Link(QStringLiteral("entra.microsoft.com"),
                                   QStringLiteral("https://entra.microsoft.com/"));
             return std::pair<QWidget*, QWidget*>(link, nullptr);
         },
         true},
        {"overdue invoice", kText,
         [] {
             auto* cell = new ScadenzaCell(openInvoice(QDate(2026, 1, 10)), QDate(2026, 2, 1));
             cell->setFixedWidth(160);
             return std::pair<QWidget*, QWidget*>(cell, lastText(cell));
         }},
        {"invoice due soon", kText,
         [] {
             auto* cell = new ScadenzaCell(openInvoice(QDate(2026, 2, 4)), QDate(2026, 2, 1));
             cell->setFixedWidth(160);
             return std::pair<QWidget*, QWidget*>(cell, lastText(cell));
         }},
        {"resend hint", kText,
         [] {
             Fattura invoice = openInvoice(QDate(2026, 2, 4));
             invoice.sdiStateAt = QDateTime::currentMSecsSinceEpoch();
             auto* hint = new RinvioHint(invoice);
             return std::pair<QWidget*, QWidget*>(hint, nullptr);
         }},
        {"resend expired", kText,
         [] {
             auto* hint = new RinvioHint(openInvoice(QDate(2026, 2, 4)), 0);
             return std::pair<QWidget*, QWidget*>(hint, nullptr);
         }},
        {"radio, chosen", kControl,
         [] {
             auto* radios = new ProposalRadios(QStringLiteral("a"), {{"a", "Sì"}}, {});
             radios->setFixedWidth(200);
             return std::pair<QWidget*, QWidget*>(radios, circleOf(radios));
         },
         true},
        {"radio, not chosen", kControl,
         [] {
             auto* radios = new ProposalRadios(QStringLiteral("b"), {{"a", "No"}}, {});
             radios->setFixedWidth(200);
             return std::pair<QWidget*, QWidget*>(radios, circleOf(radios));
         }},
    };
    return cases;
}

}  // namespace

class TestColourContrast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
        for (const bool dark : {false, true}) {
            const Ground& ground = groundOf(tokenSets(dark, false).front());
            QVERIFY(ground.darkest.colour.isValid() && ground.lightest.colour.isValid());
            qInfo("%s ground: darkest %s (%s), lightest %s (%s)", qPrintable(theme(dark)),
                  qPrintable(ground.darkest.colour.name()), qPrintable(ground.darkest.where),
                  qPrintable(ground.lightest.colour.name()), qPrintable(ground.lightest.where));
        }
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }

    // The ground is the glass's, not the page colour under the aurora: the aurora makes the
    // light theme's glass a middle tone and the dark theme's a lighter one.
    void groundIsTheGlassOverTheAurora() {
        QVERIFY(test::luminance(groundOf(tokenSets(false, false).front()).darkest.colour) <
                test::luminance(VTokens::light().background) - 0.2);
        QVERIFY(test::luminance(groundOf(tokenSets(true, false).front()).lightest.colour) >
                test::luminance(VTokens::darkTokens().background) + 0.05);
    }

    void tokenTextsRead_data() {
        rows(int(tokenTexts().size()), [](int i) { return tokenTexts()[std::size_t(i)].name; });
    }
    void tokenTextsRead() {
        QFETCH(bool, dark);
        QFETCH(int, index);
        const TokenText& text = tokenTexts()[std::size_t(index)];
        QStringList faults;
        for (const TokenSet& set : tokenSets(dark, text.palettes)) {
            const std::optional<QColor> fill = text.fill ? text.fill(set.tokens) : std::nullopt;
            faults << readingFaults(text.ink(set.tokens), fill, groundOf(set), kText);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void badgesRead_data() {
        rows(int(badgeCases().size()), [](int i) { return badgeCases()[std::size_t(i)].name; });
    }
    // The badge as drawn: its label against its own pill, the pill laid on each end of the
    // glass and of a list's row.
    void badgesRead() {
        QFETCH(bool, dark);
        QFETCH(int, index);
        const BadgeCase& badge = badgeCases()[std::size_t(index)];
        QStringList faults;
        for (const TokenSet& set : tokenSets(dark, badge.palettes)) {
            QList<GroundPixel> pixels = groundOf(set).both();
            pixels << groundOf(set, Surface::listRow).both();
            for (const GroundPixel& pixel : pixels) {
                const OnGround laid(set.tokens, pixel.colour, badge.make());
                const QRect pill = laid.place(laid.control());
                QVERIFY2(pill.width() > 20, badge.name);
                // The label's row, clear of the pill's rounded ends and its edge.
                const QRect label = pill.adjusted(pill.height() / 2, 4, -pill.height() / 2, -4);
                const QImage picture = laid.picture();
                const QString fault = drawnFault(
                    QStringLiteral("%1 over %2").arg(QLatin1String(badge.name), pixel.where),
                    picture, label, kText);
                if (!fault.isEmpty())
                    faults << fault;
                if (set.name == QLatin1String("base") &&
                    pixel.where == groundOf(set).darkest.where) {
                    QVERIFY(test::saveShot(
                        picture,
                        QStringLiteral("contrast-badge-%1-%2.png")
                            .arg(QString::fromUtf8(badge.name).replace(u' ', u'-'), theme(dark))));
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void controlsRead_data() {
        rows(int(controlCases().size()), [](int i) { return controlCases()[std::size_t(i)].name; });
    }
    // Error texts, links, meaning texts and the rings of radio buttons, as drawn on each end
    // of the ground.
    void controlsRead() {
        QFETCH(bool, dark);
        QFETCH(int, index);
        const ControlCase& control = controlCases()[std::size_t(index)];
        QStringList faults;
        for (const TokenSet& set : tokenSets(dark, control.palettes)) {
            for (const GroundPixel& pixel : groundOf(set).both()) {
                const auto [widget, part] = control.make();
                const OnGround laid(set.tokens, pixel.colour, widget);
                const QRect area = laid.place(part ? part : widget);
                QVERIFY2(area.width() > 4 && area.height() > 4, control.name);
                const QString fault = drawnFault(
                    QStringLiteral("%1 over %2").arg(QLatin1String(control.name), pixel.where),
                    laid.picture(), area, control.minimum, pixel.colour);
                if (!fault.isEmpty())
                    faults << fault;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    // One row per case and theme, named after both.
    static void rows(int count, const std::function<const char*(int)>& name) {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("index");
        for (const bool dark : {false, true}) {
            for (int i = 0; i < count; ++i)
                QTest::addRow("%s %s", qPrintable(theme(dark)), name(i)) << dark << i;
        }
    }
};

VELLUTARA_TEST_MAIN(TestColourContrast)
#include "tst_colour_contrast.moc"
