#pragma once

// The chat settings dialog "Impostazioni chat": how the Enter key behaves in the composer and
// which model the assistant uses. Every change takes effect at once through ChatController;
// the dialog has no buttons besides its close button.
//
//   QCoro::Task<> settings = showChatSettings(this);
//   co_await std::move(settings);

#include "kit/providers.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace vellutara {

class VSegmented;
class VSelect;

// The dialog's body; follows the chat state while open.
class ChatSettingsBody : public QWidget {
    Q_OBJECT
public:
    explicit ChatSettingsBody(kit::ProviderContainer& container, QWidget* parent = nullptr);
    ~ChatSettingsBody() override;

    VSegmented* enterChoice() const { return enter_; }
    QLabel* helpLine() const { return help_; }
    VSelect* modelChoice() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    std::function<void()> colourHelp_;

    kit::ProviderContainer& container_;
    VSegmented* enter_;
    QLabel* help_;
    VSelect* model_;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// Completes when the dialog is closed (its close button, a press outside it, Escape).
QCoro::Task<> showChatSettings(QWidget* context);

}  // namespace vellutara
