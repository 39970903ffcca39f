#include "screens/mail/mail_folder_pane.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "controls/v_select.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "screens/mail/mail_rows.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vellutara {

using namespace kit::tree;

FolderEntry::FolderEntry(char32_t icon, QString label, qint64 count, bool selected, bool expanded,
                         std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent),
      icon_(icon),
      label_(std::move(label)),
      count_(count),
      selected_(selected),
      expanded_(expanded),
      hover_(new kit::AnimationController(kHoverMs, this)) {
    setAccessibleName(label_);
    setAccessibleRole(this, QAccessible::PageTab);
    QStringList states;
    if (selected_)
        states << QStringLiteral("selezionata");
    if (count_ > 0)
        states << QStringLiteral("%1 non lette").arg(count_);
    setAccessibleDescription(states.join(QStringLiteral(", ")));
    setFixedHeight(kHeight);
    setBuilder([this](QPainter& painter, Hoverable&, bool, bool) { paintEntry(painter); });
    setOnTap(std::move(onTap));
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
    if (!expanded_)
        mail::maybeTip(label_, this);
}

QColor FolderEntry::fill() const {
    const VTokens& tokens = VThemeX::v(const_cast<FolderEntry*>(this));
    if (selected_)
        return tokens.accent;
    return withOpacity(tokens.accent, 0.45 * hover_->value());
}

QSize FolderEntry::sizeHint() const {
    return {expanded_ ? 180 : kHeight + 4, kHeight};
}

void FolderEntry::paintEntry(QPainter& painter) {
    const VTokens& tokens = VThemeX::v(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = fill();
    if (background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, background);
    }
    const QColor iconColour = selected_ ? tokens.foreground : tokens.mutedForeground;
    if (!expanded_) {
        paintLucide(painter, QRectF(rect()), icon_, 17, iconColour);
        return;
    }
    paintLucide(painter, QRectF(10, 0, 18, height()), icon_, 16, iconColour);
    double right = width() - 10;
    if (count_ > 0) {
        const QFont countFont = interFont(text_size::kCaption, QFont::DemiBold);
        const QString count = QString::number(count_);
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        painter.setFont(countFont);
        painter.setPen(mail::unreadInk(tokens));
        painter.drawText(QRectF(right - countWidth, 0, countWidth + 1, height()),
                         Qt::AlignRight | Qt::AlignVCenter, count);
        right -= countWidth + 8;
    }
    const QFont labelFont =
        interFont(text_size::kSmall, selected_ ? QFont::DemiBold : QFont::Normal);
    painter.setFont(labelFont);
    painter.setPen(tokens.foreground);
    const double left = 38;
    const double room = std::max(0.0, right - left);
    painter.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     kit::elidedLine(QFontMetricsF(labelFont), label_, Qt::ElideRight, room));
}

// ---------------------------------------------------------------------------------------------

FolderPane::FolderPane(FolderPaneInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setAccessibleName(QStringLiteral("Cartelle"));
    setAccessibleRole(this, QAccessible::PageTabList);
    // The entries change with every input, so the pane keeps its column by hand.
    QLayout* kept = nullptr;
    Keep(kept, Column{}).applyTo(this);
    column_ = static_cast<QBoxLayout*>(kept);
    column_->addStretch(1);
    rebuild();
}

FolderPane::~FolderPane() = default;

void FolderPane::setInputs(FolderPaneInputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

QString FolderPane::accountName(const Rec& account) {
    const QString label = account.raw("label").is_string() ? account.s("label") : QString();
    if (!label.isEmpty())
        return label;
    const Json& config = account.raw("config");
    if (config.is_object())
        return Rec::of(config).s("email");
    return QStringLiteral("#") + QString::number(account.i("id"));
}

FolderEntry* FolderPane::entry(const QString& label) const {
    for (FolderEntry* entry : entries_) {
        if (entry->label() == label)
            return entry;
    }
    return nullptr;
}

void FolderPane::rebuild() {
    delete body_;
    select_ = nullptr;
    entries_.clear();

    std::vector<kit::Node> children;
    if (inputs_.expanded && inputs_.accounts.size() >= 2) {
        QList<VSelectItem> items;
        for (const Rec& account : inputs_.accounts)
            items.push_back(
                {.value = QVariant::fromValue(account.i("id")), .label = accountName(account)});
        select_ = new VSelect({.value = QVariant::fromValue(inputs_.activeAccountId),
                               .items = items,
                               .onChanged =
                                   [this](const QVariant& value) {
                                       if (inputs_.onAccount)
                                           inputs_.onAccount(value.toLongLong());
                                   },
                               .placeholder = QStringLiteral("Scegli una casella")});
        select_->setAccessibleName(QStringLiteral("Casella di posta"));
        children.push_back(select_);
        children.push_back(Gap(8));
    }
    const auto add = [&](char32_t icon, const QString& label, qint64 count, bool selected,
                         std::function<void()> onTap) {
        auto* entry =
            new FolderEntry(icon, label, count, selected, inputs_.expanded, std::move(onTap));
        entries_.push_back(entry);
        children.push_back(entry);
    };
    for (const mail::MailFolder& folder : mail::folders()) {
        const QString id = folder.id;
        const bool inbox = id == QStringLiteral("inbox");
        add(folder.icon, folder.label, inbox ? inputs_.unreadCount : 0,
            inputs_.folder == id && !inputs_.nonImportantView, [this, id] {
                if (inputs_.onFolder)
                    inputs_.onFolder(id);
            });
        if (inbox && inputs_.nonImportantCount > 0) {
            add(lucide::kBellOff, QStringLiteral("Non importanti"), inputs_.nonImportantCount,
                inputs_.nonImportantView, [this] {
                    if (inputs_.onNonImportant)
                        inputs_.onNonImportant();
                });
        }
    }
    body_ = Column{padding(inputs_.expanded ? 10 : 8, 10), spacing(2), Column(children)}.build();
    column_->insertWidget(0, body_);
}

}  // namespace vellutara
