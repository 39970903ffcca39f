/*
 * Shows a muted notice beside an info icon, with a button under it that runs the given callback.
 * It starts hidden, and setNotice changes only the words, so whoever uses it must also show it.
 */
#include "controls/parts_cut_line.h"

#include "controls/html_parts.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"

namespace vellutara {

using namespace kit::tree;

PartsCutLine::PartsCutLine(std::function<void()> onMore, QWidget* parent)
    : QWidget(parent),
      notice_(new ToneText(QString(), {.pixelSize = text_size::kSmall, .colour = tone::muted})),
      more_(new VButton({.keepLabel = true,
                         .onPressed = std::move(onMore),
                         .label = html_parts::showMoreLabel(),
                         .icon = lucide::kChevronDown,
                         .variant = VVariant::outline,
                         .size = VSize::sm})) {
    setObjectName(QStringLiteral("taglio"));
    more_->setAccessibleName(html_parts::showMoreLabel());
    // The gap of 22 is the icon's 14 plus the spacing of 8, so the button lines up with the
    // notice's text.
    Column{spacing(8),
           Row{spacing(8), Align(Qt::AlignTop, new LucideGlyph(lucide::kInfo, 14, tone::muted)),
               Flex(1, notice_)},
           Row{Gap(22), more_, Spacer()}}
        .applyTo(this);
    hide();
}

void PartsCutLine::setNotice(const QString& notice) {
    notice_->setText(notice);
    // Set with each new text so that screen readers announce the current notice.
    notice_->setAccessibleName(notice);
}

}  // namespace vellutara
