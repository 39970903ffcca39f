/*
 * Lets the user type a name and runs the caller's submit on it, keeping the dialog open until
 * submit accepts. The controller holds the text, and refresh() recomputes after each change
 * whether the button may be pressed. Enter and the button both lead to act(), which awaits submit
 * and then either closes the route or makes the form usable again. busy_ spans that wait: it shows
 * the button as loading and blocks a second submit.
 */
#include "screens/drive/drive_name_dialog.h"

#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "kit/layout_builder.h"

#include <QPointer>

namespace vellutara {
namespace {

using namespace kit::tree;

}  // namespace

DriveNameDialog::DriveNameDialog(DriveNameDialogOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Owned by the body, so it goes when the dialog closes.
    controller_ = new VTextController(options_.initial, this);
    field_ = new VTextField({.controller = controller_,
                             .placeholder = options_.placeholder.value_or(QString()),
                             .autofocus = true,
                             .onSubmitted = [this](const QString&) { act(); },
                             .onChanged =
                                 [this](const QString&) {
                                     refresh();
                                 }});
    field_->setAccessibleLabel(options_.placeholder.value_or(options_.title));
    // Left out of the column below: showDriveNameDialog passes it to the frame, which shows it as
    // the dialog's action.
    button_ = new VButton({.keepLabel = true,
                           .label = options_.action,
                           .variant = VVariant::primary,
                           .size = VSize::normal});
    Column{Flex(1, field_)}.applyTo(this);
    connect(controller_, &VTextController::changed, this, [this] { refresh(); });
    refresh();
}

DriveNameDialog::~DriveNameDialog() = default;

QString DriveNameDialog::trimmedText() const {
    return controller_->text().trimmed();
}

void DriveNameDialog::refresh() {
    button_->setLoading(busy_);
    if (!busy_ && !trimmedText().isEmpty())
        button_->setOnPressed([this] { act(); });
    else
        button_->setOnPressed({});
}

QCoro::Task<> DriveNameDialog::act() {
    // Enter arrives here without passing the button's handler, so refresh() alone cannot block it
    // and the conditions are checked again. A text of three spaces trims to empty and submits
    // nothing.
    if (busy_ || trimmedText().isEmpty() || !options_.submit)
        co_return;
    // The dialog may be closed and destroyed while submit runs, so no member may be touched after
    // the await until this pointer is checked.
    const QPointer<DriveNameDialog> self(this);
    busy_ = true;
    refresh();
    QCoro::Task<bool> submitting = options_.submit(trimmedText());
    const bool done = co_await std::move(submitting);
    if (!self)
        co_return;
    if (done) {
        // busy_ stays true on this path, so another Enter while the route closes submits nothing.
        if (VDialogRoute* route = VDialogRoute::of(this))
            route->pop(true);
        co_return;
    }
    busy_ = false;
    refresh();
}

QCoro::Task<> showDriveNameDialog(QWidget* context, DriveNameDialogOptions options) {
    const VDialogBuilder builder = [options = std::move(options)](VDialogRoute&) -> QWidget* {
        auto* body = new DriveNameDialog(options);
        return new VDialogFrame({.title = options.title,
                                 .body = body,
                                 .maxWidth = DriveNameDialog::kMaxWidth,
                                 .actions = body->button()});
    };
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, builder);
    co_await std::move(dialog);
}

}  // namespace vellutara
