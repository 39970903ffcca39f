#pragma once

// The small dialog that asks the drive browser for a name: a rename or a new folder. Its one
// button (or Enter) hands the trimmed name to the caller's submit, which answers whether the
// dialog may close; while it runs the button is busy, and a refusal keeps the typed name.
//
//   co_await showDriveNameDialog(this, {.title = QStringLiteral("Rinomina"),
//                                       .action = QStringLiteral("Salva"),
//                                       .initial = item.name,
//                                       .submit = [this, item](QString name) {
//                                           return rename(item, name);
//                                       }});

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

class VButton;
class VTextController;
class VTextField;

struct DriveNameDialogOptions {
    QString title;
    QString action;
    QString initial;
    std::optional<QString> placeholder;
    // True: done, the dialog closes.
    std::function<QCoro::Task<bool>(QString name)> submit;
};

// The dialog's body: the field, and the button it hands to the frame's action row.
class DriveNameDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 440.0;

    explicit DriveNameDialog(DriveNameDialogOptions options, QWidget* parent = nullptr);
    ~DriveNameDialog() override;

    VTextField* field() const { return field_; }
    VButton* button() const { return button_; }
    bool isBusy() const { return busy_; }
    QString trimmedText() const;

private:
    void refresh();
    QCoro::Task<> act();

    DriveNameDialogOptions options_;
    VTextController* controller_;
    VTextField* field_;
    VButton* button_;
    bool busy_ = false;
};

// Opens the dialog over `context`'s window and returns once it has closed.
QCoro::Task<> showDriveNameDialog(QWidget* context, DriveNameDialogOptions options);

}  // namespace vellutara
