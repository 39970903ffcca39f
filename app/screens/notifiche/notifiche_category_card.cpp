/*
 * Shows one category as a card and turns presses into the callbacks the page supplied; it changes
 * no notification itself. The constructor builds the widgets once, and display is the way in for
 * new data: it stores the list, type descriptions and selection, then refreshes badge, buttons,
 * selection bar and rows from them. The row list calls back into bindRow, which reads those stored
 * members by index, so they must be up to date before the list is touched. The effect of a press
 * shows through a later display call.
 */
#include "screens/notifiche/notifiche_category_card.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"

#include <QPainter>
#include <QStackedLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor cardMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The unread count in the category's colour on a pale pill of it.
class CountBadge : public QWidget {
public:
    explicit CountBadge(QColor colour) : colour_(colour) {
        setAccessibleName(QStringLiteral("Non lette"));
        setAccessibleRole(this, QAccessible::StaticText);
    }
    // The text goes to the accessible description as well, since the number is only painted;
    // updateGeometry lets the layout ask for the new width.
    void setCount(int count) {
        text_ = QString::number(count);
        setAccessibleDescription(text_);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // At least 22 wide, so one digit still sits in a pill a little wider than high; beyond
        // that 7 px each side, so a text 20 px wide gives 34.
        return QSize(std::max(22, metrics.horizontalAdvance(text_) + 14), 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour_, 0.12));
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setPen(colour_);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QColor colour_;
    QString text_;
};

GlassStyle cardStyle() {
    GlassStyle style;
    style.radius = 20;
    style.padding = QMargins(16, 16, 16, 16);
    return style;
}

}  // namespace

NotificheCategoryCard::NotificheCategoryCard(const QString& key, NotificheCardActions actions,
                                             QWidget* parent)
    : GlassSurface(nullptr, cardStyle(), parent),
      category_(notificheCategory(key)),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("categoria-") + key);
    setAccessibleName(category_.label);
    setAccessibleRole(this, QAccessible::Grouping);

    auto* title = new ToneText(
        category_.label,
        {.pixelSize = 16, .weight = QFont::DemiBold, .maxLines = 1, .wrap = QTextOption::NoWrap});
    auto* badge = new CountBadge(category_.colour);
    QFont badgeFont = badge->font();
    badgeFont.setPixelSize(12);
    badgeFont.setWeight(QFont::DemiBold);
    badge->setFont(badgeFont);
    // Built as a CountBadge but kept as a plain QWidget; display casts it back, so badge_ must not
    // hold another type.
    badge_ = badge;
    badge_->setObjectName(QStringLiteral("badge"));
    auto* description =
        new ToneText(category_.description, {.pixelSize = 12, .maxLines = 2, .colour = cardMuted});

    // Built without an action: display gives this button and the next theirs according to the
    // unread count and the list.
    markAll_ = new VButton({.label = QStringLiteral("Segna tutte lette"),
                            .icon = lucide::kCheck,
                            .variant = VVariant::outline,
                            .size = VSize::sm});
    clear_ = new VButton({.label = QStringLiteral("Svuota"),
                          .icon = lucide::kTrash2,
                          .variant = VVariant::outline,
                          .size = VSize::sm});

    selectionCount_ = new ToneText(
        QString(),
        {.pixelSize = 13, .weight = QFont::Medium, .maxLines = 1, .wrap = QTextOption::NoWrap});
    // The selection is read at the press, not when the button is built, and values() hands over a
    // copy, so the page may clear the selection during the call.
    auto* markSelected = new VButton({.onPressed =
                                          [this] {
                                              if (actions_.markIdsRead)
                                                  actions_.markIdsRead(selection_.values());
                                          },
                                      .label = QStringLiteral("Segna lette"),
                                      .icon = lucide::kCheck,
                                      .variant = VVariant::outline,
                                      .size = VSize::sm});
    auto* removeSelected = new VButton({.onPressed =
                                            [this] {
                                                if (actions_.removeIds)
                                                    actions_.removeIds(selection_.values());
                                            },
                                        .label = QStringLiteral("Elimina"),
                                        .icon = lucide::kTrash2,
                                        .variant = VVariant::outline,
                                        .size = VSize::sm});
    auto* deselect = new VButton({.onPressed =
                                      [this] {
                                          if (actions_.clearSelection)
                                              actions_.clearSelection();
                                      },
                                  .label = QStringLiteral("Deseleziona tutto"),
                                  .variant = VVariant::ghost,
                                  .size = VSize::sm});
    selectionBar_ =
        Named(QStringLiteral("selezione"), Row{spacing(8), Align(Qt::AlignVCenter, selectionCount_),
                                               Spacer(), markSelected, removeSelected, deselect})
            .build();
    selectionBar_->setVisible(false);

    list_ = new kit::LazyList;
    list_->setObjectName(QStringLiteral("righe"));
    list_->setSpacing(kRowGap);
    list_->setEstimatedRowHeight(NotificaRow::kHeight);
    list_->setAccessibleName(category_.label);
    empty_ = new ToneText(
        QStringLiteral("Nessuna notifica qui."),
        {.pixelSize = 13, .colour = cardMuted, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
    empty_->setObjectName(QStringLiteral("vuota"));
    auto* listArea = new QWidget;
    stack_ = new QStackedLayout(listArea);
    stack_->setContentsMargins(0, 0, 0, 0);
    // display picks by position: 0 is the list, 1 the empty text.
    stack_->addWidget(list_);
    stack_->addWidget(empty_);

    QWidget* content = Column{spacing(10),
                              Row{spacing(8), Align(Qt::AlignVCenter, title),
                                  Align(Qt::AlignVCenter, badge_), Spacer()},
                              description,
                              Row{spacing(8), markAll_, clear_, Spacer()},
                              selectionBar_,
                              Flex(1, listArea)}
                           .build();
    // The base was given no child, as its constructor runs before these widgets exist.
    setChild(content);
    // Starts from an empty list, so badge, buttons and bar are consistent before the page sends
    // data.
    display({}, {}, {});
}

NotificheCategoryCard::~NotificheCategoryCard() = default;

void NotificheCategoryCard::display(NotificationList notifications,
                                    const std::map<QString, NotifTypeMeta>& meta,
                                    QSet<qint64> selection) {
    // A selection or a new type description draws the same list again: nothing to count.
    const bool sameList = notifications.sameAs(notifications_);
    // The same ids in the same order, though contents such as the read time may differ: then the
    // rows need rebinding but not rebuilding. Sizes are compared first because std::equal walks
    // only the first range's length.
    const bool sameRows =
        sameList || (notifications.size() == notifications_.size() &&
                     std::equal(notifications.begin(), notifications.end(), notifications_.begin(),
                                [](const AppNotification& a, const AppNotification& b) {
                                    return a.id == b.id;
                                }));
    // From here the old list is gone, so both comparisons had to come first. The members are set
    // before the list calls below, which reach bindRow and read them.
    notifications_ = std::move(notifications);
    meta_ = meta;
    selection_ = std::move(selection);
    if (!sameList) {
        unread_ =
            int(std::count_if(notifications_.begin(), notifications_.end(),
                              [](const AppNotification& n) { return !n.readAt.has_value(); }));
    }

    const int unreadCount = unread_;
    static_cast<CountBadge*>(badge_)->setCount(unreadCount);
    badge_->setVisible(unreadCount > 0);
    // With nothing unread the button gets an empty function rather than an action that would have
    // nothing to mark.
    markAll_->setOnPressed(unreadCount > 0 ? std::function<void()>([this] {
        if (actions_.markCategoryRead)
            actions_.markCategoryRead();
    })
                                           : std::function<void()>());
    clear_->setOnPressed(!notifications_.empty() ? std::function<void()>([this] {
        if (actions_.clearCategory)
            actions_.clearCategory();
    })
                                                 : std::function<void()>());
    selectionCount_->setText(countPhrase(qint64(selection_.size()),
                                         QStringLiteral("%1 selezionata"),
                                         QStringLiteral("%1 selezionate")));
    selectionBar_->setVisible(!selection_.isEmpty());

    const int count = int(notifications_.size());
    stack_->setCurrentIndex(count == 0 ? 1 : 0);
    // Coming from no rows, the list gets its builders together with the count. Otherwise the rows
    // are refreshed in place or the list is reset: 0 to 3 goes through setRows, 3 to the same 3
    // with one now read through updateRows, 3 to 2 through reset.
    if (list_->rowCount() == 0 && count > 0) {
        list_->setRows({.build =
                            [this](int index) {
                                auto* row = new NotificaRow(actions_.row);
                                // A new row is blank until bound, so building ends with the same
                                // bindRow that rebinding uses.
                                bindRow(row, index);
                                return row;
                            },
                        .rebind =
                            [this](QWidget* widget, int index) {
                                bindRow(static_cast<NotificaRow*>(widget), index);
                            }},
                       count);
    } else if (sameRows) {
        list_->updateRows(0, count);
    } else {
        list_->reset(count);
    }
}

// Called for both new and reused rows; index must lie within notifications_, which holds because
// display gives the list the count of that same list.
void NotificheCategoryCard::bindRow(NotificaRow* row, int index) {
    const AppNotification& notification = notifications_[size_t(index)];
    const auto found = meta_.find(notification.type);
    // Asked before the insert below, which would make it false at once. Ids are remembered, not
    // widgets, so a reused row still enters for a notification first shown in it, and one scrolled
    // back into view does not.
    const bool enter = !appeared_.contains(notification.id);
    appeared_.insert(notification.id);
    row->bind(notification, category_,
              found != meta_.end() ? std::optional(found->second) : std::nullopt,
              selection_.contains(notification.id), enter);
}

QList<NotificaRow*> NotificheCategoryCard::rows() const {
    QList<NotificaRow*> built;
    for (int index = 0; index < list_->rowCount(); ++index) {
        // A null from a row that is not built passes through the cast as null, so it is left out.
        if (auto* row = qobject_cast<NotificaRow*>(list_->rowWidget(index)))
            built << row;
    }
    return built;
}

}  // namespace vellutara
