#pragma once

// The section of one outside chat engine on the connectors page (Claude Code, Antigravity):
// the user's personal accounts of it ("installations"), each in its own panel with rename,
// removal and the sign-in that runs in the browser and ends with a code pasted here; for
// Claude Code also the usage windows the engine last reported.

#include "controls/list_follow.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace vellutara {

class ToneText;
class VButton;
class VSection;
class VSpinner;
class VTextField;

struct EngineSectionParams {
    QString engine;
    QString title;
    char32_t icon = 0;
    QString intro;
    QString codeLabel;
    QString signInLabel;
    // The label a new installation is given.
    QString newLabel;
    bool usageLimits = false;

    static EngineSectionParams claudeCode();
    static EngineSectionParams antigravity();
};

// One installation: its label (renamed in place), its account and state, its badge, the
// removal, and the sign-in. Its state lives as long as the panel: a list read again reaches
// it through setRecord, so a pending sign-in, a typed code or a label being edited stay.
class Installation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    Installation(const EngineSectionParams& params, Rec record, QWidget* parent = nullptr);
    ~Installation() override;

    void setRecord(const Rec& record);
    const Rec& record() const { return record_; }
    qint64 id() const { return record_.id(); }

    bool isEditing() const { return editing_; }
    bool isReLogin() const { return reLogin_; }
    const std::optional<Rec>& pending() const { return pending_; }
    qint64 remaining() const { return remaining_; }
    bool isExpired() const;
    // The countdown or the expiry line while a sign-in is pending, else empty.
    QString countdownLine() const;
    // The address the panel opens.
    QString pendingUrl() const;

    // The "_base" path's operations, as the buttons run them.
    QCoro::Task<> start();
    QCoro::Task<> confirm();
    QCoro::Task<> cancel();
    QCoro::Task<> rename();
    QCoro::Task<> remove();

private:
    void rebuild();
    QWidget* topLine();
    QWidget* loginFlow();
    void tick();
    void clearPending();
    void updateConfirm();
    void updateSave();
    // Whether a toast still has a page to show on.
    bool shown() const { return isVisible(); }
    // The list of this engine read again, whoever is still there to see it.
    void changed();

    EngineSectionParams params_;
    Rec record_;
    bool editing_ = false;
    QString label_;
    bool reLogin_ = false;
    std::optional<Rec> pending_;
    QString code_;
    QTimer* ticker_;
    qint64 remaining_ = 0;
    QPointer<QWidget> content_;
    ToneText* countdown_ = nullptr;
    VButton* confirm_ = nullptr;
    VButton* save_ = nullptr;
    QVBoxLayout* column_;
};

class EngineSection : public QWidget {
    Q_OBJECT
public:
    explicit EngineSection(EngineSectionParams params, QWidget* parent = nullptr);
    ~EngineSection() override;

    // Starts watching the installation list (and the usage limits where shown); once.
    void follow();

    const EngineSectionParams& params() const { return params_; }
    VSection* section() const { return section_; }
    StatusView<Listed<Rec>>* body() const { return body_; }
    VSpinner* spinner() const { return spinner_; }
    // The panel of an installation on show, else null.
    Installation* installation(qint64 id) const;
    std::vector<Installation*> installations() const;
    // The usage block, shown only while an installation is signed in.
    QWidget* limits() const { return limits_; }

    QCoro::Task<> add();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* content(const std::vector<Rec>& installations);
    void showLimits(const std::vector<Rec>& installations);

    EngineSectionParams params_;
    VSection* section_;
    VSpinner* spinner_;
    QWidget* spinnerBox_;
    StatusView<Listed<Rec>>* body_;
    // Made once and given back on every build; gone with the status view's content when a
    // failure took its place.
    QPointer<QWidget> content_;
    ToneText* none_ = nullptr;
    QVBoxLayout* panels_ = nullptr;
    QWidget* limits_ = nullptr;
    QVBoxLayout* windows_ = nullptr;
    std::map<qint64, QPointer<Installation>> byId_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> list_;
    kit::ProviderSubscription<kit::AsyncValue<std::optional<Rec>>> rateLimits_;
};

}  // namespace vellutara
