/*
 * Shows two chat settings, the Enter behaviour and the model, and passes each choice straight to
 * the chat controller. The body keeps no copy of the choices: a change goes to the controller's
 * notifier, and the subscription to the chat state then calls sync(), which sets both controls and
 * the help line from that state. A change made elsewhere therefore reaches the open dialog by the
 * same path.
 */
#include "chat/chat_settings.h"

#include "chat/chat_controller.h"
#include "controls/form_blocks.h"
#include "controls/v_dialog.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QLabel>

namespace vellutara {

namespace {

using namespace kit::tree;

// These are the values behind the two segments. The change handler compares with _send alone, so a
// value other than "send" turns sending by Enter off.
const QString _send = QStringLiteral("send");
const QString _newline = QStringLiteral("newline");
constexpr double _maxWidth = 480.0;
constexpr double _menuMaxHeight = 320.0;

QString _helpText(bool enterSends) {
    return enterSends ? QStringLiteral("Invio invia il messaggio, Maiusc+Invio va a capo.")
                      : QStringLiteral("Invio va a capo, Maiusc+Invio invia il messaggio.");
}

QList<VSelectItem> _modelItems(const ChatState& state) {
    QList<VSelectItem> items;
    for (const ChatModel& model : state.models()) items.append({model.key, model.label});
    return items;
}

// The stored model when the engine's table has it; "default" otherwise, without changing
// what is stored.
QString _shownModel(const ChatState& state) {
    // With "opus" stored and the engine "antigravity", no key matches and the menu shows
    // "default". Under the standard table the same stored text shows as Opus again.
    for (const ChatModel& model : state.models()) {
        if (model.key == state.model)
            return model.key;
    }
    return QStringLiteral("default");
}

}  // namespace

// Kept out of the header, which can then do without the definition of ChatState.
struct ChatSettingsBody::Watch {
    kit::ProviderSubscription<ChatState> subscription;
};

ChatSettingsBody::ChatSettingsBody(kit::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), watch_(std::make_unique<Watch>()) {
    enter_ = new VSegmented({.options = {{_send, QStringLiteral("Invio invia")},
                                         {_newline, QStringLiteral("Maiusc+Invio invia")}}});
    enter_->setOnChanged([this](const QVariant& value) {
        container_.notifier(chatControllerProvider).setEnterSends(value.toString() == _send);
    });

    help_ = new QLabel;
    help_->setTextFormat(Qt::PlainText);
    help_->setWordWrap(true);
    QFont helpFont(QStringLiteral("Inter"));
    helpFont.setPixelSize(12);
    help_->setFont(helpFont);
    // Captures the label, not the body, because the theme watch on the label gets a copy of this
    // function too.
    colourHelp_ = [label = help_] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, VThemeX::v(label).mutedForeground);
        label->setPalette(palette);
        label->update();
    };

    model_ =
        new VSelect({.placeholder = QStringLiteral("Modello"), .menuMaxHeight = _menuMaxHeight});
    model_->setOnChanged([this](const QVariant& value) {
        container_.notifier(chatControllerProvider).setModel(value.toString());
    });

    Column{new LField(QStringLiteral("Invio del messaggio"), enter_), Gap(6), help_, Gap(16),
           new LField(QStringLiteral("Modello"), model_)}
        .applyTo(this);
    VThemeScope::watch(help_, colourHelp_);

    // The subscription has to be in place before sync(), which reads the state through it. The
    // model menu was built without items, so the direct call below gives it its first ones.
    watch_->subscription = container_.watch(chatControllerProvider, [this] { sync(); });
    sync();
}

// Defaulted here because the unique_ptr can only delete Watch where its definition is known.
ChatSettingsBody::~ChatSettingsBody() = default;

// Under its scope only once shown inside the dialog.
void ChatSettingsBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    colourHelp_();
}

void ChatSettingsBody::sync() {
    const ChatState state = watch_->subscription.read();
    enter_->setValue(state.enterSends ? _send : _newline);
    help_->setText(_helpText(state.enterSends));
    // Items go in before the value, so the value names an entry of the list just set. Both tables
    // hold "default", so the fallback is in the list too.
    model_->setItems(_modelItems(state));
    model_->setValue(_shownModel(state));
}

// The container is looked up once and held by reference in the body, so it must outlive the
// dialog. The dialog's result is dropped: choices were applied as they were made, and closing
// neither confirms nor undoes them.
QCoro::Task<> showChatSettings(QWidget* context) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    const VDialogBuilder builder = [&container](VDialogRoute&) -> QWidget* {
        return new VDialogFrame({.title = QStringLiteral("Impostazioni chat"),
                                 .body = new ChatSettingsBody(container),
                                 .maxWidth = _maxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, builder);
    co_await std::move(dialog);
}

}  // namespace vellutara
