#include "screens/documents/documents_screen.h"

#include "controls/accessible_role.h"
#include "controls/form_blocks.h"
#include "controls/lucide_icon.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QLabel>
#include <QPainter>

namespace vellutara {

namespace {

// The glyph beside the hint; decorative, so the hint alone speaks to screen readers.
class HintGlyph : public QWidget {
public:
    HintGlyph() {
        setFixedSize(DocumentsScreen::kIconSize, DocumentsScreen::kIconSize);
        setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, QRectF(rect()), DocumentsScreen::kIcon, DocumentsScreen::kIconSize,
                    VThemeScope::of(this).mutedForeground);
    }
};

// The hint in the muted colour, recoloured whenever the tokens change.
class HintLabel : public QLabel {
public:
    HintLabel() : QLabel(DocumentsScreen::hint()) {
        VThemeScope::watch(this, [this] { recolour(); });
    }

protected:
    // The scope above is known only once the label stands in the window.
    void showEvent(QShowEvent* event) override {
        recolour();
        QLabel::showEvent(event);
    }

private:
    void recolour() {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, VThemeX::v(this).mutedForeground);
        setPalette(colours);
        update();
    }
};

QLabel* _hintLabel() {
    auto* label = new HintLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(DocumentsScreen::kTextSize);
    label->setFont(font);
    setAccessibleRole(label, QAccessible::StaticText);
    label->setAccessibleName(DocumentsScreen::hint());
    return label;
}

// The body: the section at the top of the card, the rest of the card left empty.
QWidget* _body(QLabel* hint) {
    QWidget* row = kit::Row{kit::spacing(DocumentsScreen::kIconGap),
                            kit::Align(Qt::AlignTop, new HintGlyph), kit::Flex(1, hint)}
                       .build();
    const int p = DocumentsScreen::kPadding;
    return kit::Column{new VSection({.child = row, .padding = QMargins(p, p, p, p)}), kit::Spacer()}
        .build();
}

}  // namespace

DocumentsScreen::DocumentsScreen(QWidget* parent) : DocumentsScreen(_hintLabel(), parent) {}

DocumentsScreen::DocumentsScreen(QLabel* hint, QWidget* parent)
    : ModuleScaffold({.title = pageTitle(), .description = pageDescription(), .child = _body(hint)},
                     parent),
      hint_(hint) {}

QString DocumentsScreen::pageTitle() {
    return QStringLiteral("Documenti");
}

QString DocumentsScreen::pageDescription() {
    return QStringLiteral(
        "Esplorazione di ciò che è stato ingerito per l'azienda (secondo i tuoi permessi).");
}

QString DocumentsScreen::hint() {
    return QStringLiteral(
        "Nel frattempo, chiedi in chat ad esempio \"cosa sai sulla fattura "
        "015/2025?\" per interrogare gli stessi documenti.");
}

}  // namespace vellutara
