/*
 * Builds the dialog of one notification: title, date with read state, message, technical details
 * and a row of buttons. What the buttons do depends on isInformationalNotification. For an
 * informational one, the buttons and the frame's close handler all go through one consume step
 * that removes it and closes the dialog; for the others, chat and delete are separate choices.
 * openNotificaDetail copies its arguments into the route's builder, which calls
 * buildNotificaDetail with the route the buttons later close.
 */
#include "screens/notifiche/notifica_detail.h"

#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "layout/nav_items.h"
#include "screens/notifiche/notifiche_categories.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

#include <memory>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor detailMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The colour is fixed at construction, unlike the texts of the dialog, which take theirs from the
// theme's tokens.
class TypeIcon : public QWidget {
public:
    TypeIcon(char32_t icon, QColor colour) : icon_(icon), colour_(colour) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, rect(), icon_, 16, colour_);
    }

private:
    char32_t icon_;
    QColor colour_;
};

// "Consolas" where it is installed; elsewhere the system's fixed-width face, so the key and
// value columns still line up.
QFont technicalFont() {
    // Starting from the system font gives family() as the fallback, so the list reads Consolas
    // first, then the system's fixed-width family.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Consolas"), font.family()});
    // Guides Qt's choice of a substitute if neither family can be matched.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    return font;
}

}  // namespace

// The widgets' callbacks run after this function has returned, so the route must still exist when
// a button is pressed. The notification and meta are only read while building.
QWidget* buildNotificaDetail(VDialogRoute& route, const AppNotification& notification,
                             const std::optional<NotifTypeMeta>& meta,
                             NotificaDetailActions actions) {
    const NotificheCategory& category = notificheCategory(notification.category);
    const bool informational = isInformationalNotification(notification.type);
    // A type without metadata is titled by its raw type string, and the icon lookup below is then
    // given nullopt.
    const QString title = meta ? meta->label : notification.type;
    const QString subtitle =
        dateTimeIt(notification.createdAt) +
        (notification.readAt ? QStringLiteral(" — letta") : QStringLiteral(" — non letta"));

    // The dash stands in only when there is no message at all; a message that is present but empty
    // is shown empty.
    auto* message = new ToneText(notificaMessage(notification).value_or(QStringLiteral("—")),
                                 {.pixelSize = 14});
    message->setObjectName(QStringLiteral("messaggio"));
    std::vector<Node> body{
        spacing(12),
        Row{spacing(10),
            Align(Qt::AlignTop,
                  new TypeIcon(notificationIcon(meta ? std::optional(meta->icon) : std::nullopt),
                               category.colour)),
            Flex(1, message)}};
    const QString details = notificaTechnicalDetails(notification);
    // The block appears only when the notification is not informational and there is something to
    // show, so no caption stands over an empty text.
    if (!informational && !details.isEmpty()) {
        auto* caption =
            new ToneText(QStringLiteral("Dettagli tecnici"),
                         {.pixelSize = 12, .weight = QFont::DemiBold, .colour = detailMuted});
        auto* lines = new QLabel(details);
        lines->setObjectName(QStringLiteral("dettagli"));
        // Service text: shown as written, never as markup.
        lines->setTextFormat(Qt::PlainText);
        lines->setWordWrap(true);
        lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->setFont(technicalFont());
        // A plain QLabel has no colour function as ToneText has, so its palette is set from the
        // tokens here. The current palette is copied and only WindowText, which QLabel draws its
        // text with, is replaced.
        followTokens(lines, [lines](const VTokens& tokens) {
            QPalette palette = lines->palette();
            palette.setColor(QPalette::WindowText, tokens.mutedForeground);
            lines->setPalette(palette);
        });
        body.push_back(Column{spacing(4), caption, lines});
    }

    // Shared by the buttons: whichever is pressed first acts, the rest find the dialog closed.
    const auto shared = std::make_shared<NotificaDetailActions>(std::move(actions));
    VDialogRoute* dialog = &route;
    QWidget* actionRow = nullptr;
    // Stays empty for a notification that is not informational: closing that dialog by its frame
    // removes nothing.
    std::function<void()> onClose;
    if (informational) {
        // The single way out for an informational notification: remove, close, then go to the
        // location if one is given. The isOpen test comes first, so pressing "Chiudi" twice calls
        // remove once; the second press finds the dialog closed and returns. nullopt means close
        // without navigating.
        const auto consume = [shared, dialog](std::optional<QString> location) {
            if (!dialog->isOpen())
                return;
            if (shared->remove)
                shared->remove();
            dialog->pop();
            if (location && shared->go)
                shared->go(*location);
        };
        // The leading Spacer pushes the buttons to the right edge.
        std::vector<Node> buttons{spacing(8), Spacer()};
        // The button exists only if the notification has a link. Its route is copied into the
        // callback because link ends with this block.
        if (const std::optional<InformationalLink> link = informationalLink(notification)) {
            buttons.push_back(
                new VButton({.onPressed = [consume, route = link->route] { consume(route); },
                             .label = link->label,
                             .icon = lucide::kExternalLink,
                             .variant = VVariant::secondary}));
        }
        // More than a plain close: through consume it removes the notification as well.
        buttons.push_back(new VButton({.onPressed = [consume] { consume(std::nullopt); },
                                       .label = QStringLiteral("Chiudi"),
                                       .variant = VVariant::primary}));
        actionRow = Row(buttons).build();
        onClose = [consume] {
            consume(std::nullopt);
        };
    } else {
        // Closes the dialog before navigating and never calls remove, so the notification is still
        // there after the visit to the chat.
        auto* chat = new VButton({.onPressed =
                                      [shared, dialog] {
                                          if (!dialog->isOpen())
                                              return;
                                          dialog->pop();
                                          if (shared->go)
                                              shared->go(QStringLiteral("/chat"));
                                      },
                                  .label = QStringLiteral("Gestisci in chat"),
                                  .icon = lucide::kMessageSquare,
                                  .variant = VVariant::secondary});
        // Removes and closes but does not navigate. Like the chat button it does nothing once the
        // dialog is closed, so only the first of the two to be pressed has an effect.
        auto* remove = new VButton({.onPressed =
                                        [shared, dialog] {
                                            if (!dialog->isOpen())
                                                return;
                                            if (shared->remove)
                                                shared->remove();
                                            dialog->pop();
                                        },
                                    .label = QStringLiteral("Elimina"),
                                    .icon = lucide::kTrash2,
                                    .variant = VVariant::outline,
                                    .contentColor = tone::destructive});
        actionRow = Row{spacing(8), chat, Spacer(), remove}.build();
    }

    return new VDialogFrame({.title = title,
                             .subtitle = subtitle,
                             .body = Column(body).build(),
                             .maxWidth = 520,
                             .onClose = std::move(onClose),
                             .actions = actionRow});
}

void openNotificaDetail(QWidget* context, const AppNotification& notification,
                        const std::optional<NotifTypeMeta>& meta, NotificaDetailActions actions) {
    // The builder owns copies, so it does not depend on how long the caller's notification and
    // meta live.
    openVDialog(context, [notification, meta, actions = std::move(actions)](VDialogRoute& route) {
        // The lambda is not mutable, so actions is copied here, not moved, and the builder keeps
        // its own set if it is called again.
        return buildNotificaDetail(route, notification, meta, actions);
    });
}

}  // namespace vellutara
