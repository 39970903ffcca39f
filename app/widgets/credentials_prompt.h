#pragma once

// The application-wide layer that, after a sign-in, offers to save the credentials just used:
// while pendingCredSaveProvider holds a pair it dims the window and asks "Salvare le
// credenziali?" with "Salva", "Non ora" and "Non chiedere più"; otherwise the pointer goes
// through it to the page.
//
//   auto* prompt = new CredentialsPrompt(column);  // the title strip over the splash gate
//   // Elsewhere, after a sign-in:
//   container.notifier(pendingCredSaveProvider).set({email, password});

#include "kit/animation_driver.h"
#include "kit/providers.h"
#include "models/session.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace vellutara {

class VButton;
class VDialogFrame;

class CredentialsPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 220;
    static constexpr double kMaxWidth = 460.0;

    static QString title();
    static QString subtitle();

    explicit CredentialsPrompt(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~CredentialsPrompt() override;

    QWidget* child() const { return child_; }
    // The previous child is deleted.
    void setChild(QWidget* child);

    // The pair on offer; nothing once the prompt has been answered or while none is pending.
    const std::optional<CredPair>& shownPair() const { return shown_; }
    // The backdrop with the dialog; null while nothing has been offered or after it faded.
    QWidget* layer() const { return layer_; }
    // 0 hidden, 1 shown, between while fading.
    double opacity() const;
    // An answer is being stored; the dialog stays until it is.
    bool isStoring() const { return storing_; }

    VDialogFrame* frame() const { return frame_; }
    QLabel* emailLabel() const { return email_; }
    VButton* saveButton() const { return save_; }
    VButton* notNowButton() const { return notNow_; }
    VButton* neverAskButton() const { return neverAsk_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Choice { save, neverAsk };
    static QCoro::Task<> store(QPointer<CredentialsPrompt> prompt, Choice choice, CredPair pair);

    void follow();
    void sync();
    void open(const CredPair& pair);
    void close();
    void buildLayer(const CredPair& pair);
    void dropLayer();
    void choose(Choice choice);
    void notNow();
    // Clears the offer of `pair`; a newer offer made meanwhile stays.
    void clearPending(const CredPair& pair);

    QPointer<QWidget> child_;
    QPointer<QWidget> layer_;
    VDialogFrame* frame_ = nullptr;
    QLabel* email_ = nullptr;
    VButton* save_ = nullptr;
    VButton* notNow_ = nullptr;
    VButton* neverAsk_ = nullptr;
    kit::AnimationController* fade_;
    kit::ProviderContainer* container_ = nullptr;
    kit::ProviderSubscription<std::optional<CredPair>> pending_;
    std::function<double(double)> opacityAt_;
    std::optional<CredPair> shown_;
    bool storing_ = false;
    bool syncQueued_ = false;
};

}  // namespace vellutara
