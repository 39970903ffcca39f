#pragma once

// The "Motore chat" section of the connectors page: which assistant answers in the chat, one
// radio-like row per engine the service offers; an engine without a signed-in account is
// dimmed and cannot be chosen. Not drawn at all while the preference has not arrived.

#include "controls/hoverable.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QVBoxLayout;

namespace vellutara {

class ToneText;
class VSection;

namespace kit {
class AnimationController;
}

// One engine: the marker (a thick primary ring on the current engine, a thin one elsewhere,
// moving over 150 ms) and the label; tappable only when the engine can be chosen.
class EngineRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kMarkerMs = 150;
    static constexpr double kDimmed = 0.6;

    EngineRow(QString engine, std::function<void(const QString&)> onChoose,
              QWidget* parent = nullptr);

    void setState(bool current, bool linked);
    const QString& engine() const { return engine_; }
    bool isCurrent() const { return current_; }
    bool isLinked() const { return linked_; }
    QString text() const;
    // 0: a thin ring, 1: the current engine's thick ring.
    double markerValue() const;

private:
    void paintRow(QPainter& painter, bool hovered);

    QString engine_;
    std::function<void(const QString&)> onChoose_;
    bool current_ = false;
    bool linked_ = false;
    ToneText* label_;
    kit::AnimationController* marker_;
};

class ChatEngineSettings : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Motore chat"); }

    explicit ChatEngineSettings(QWidget* parent = nullptr);
    ~ChatEngineSettings() override;

    // Starts watching the preference and both installation lists (once; again does nothing).
    void follow();

    // The section, drawn only once the preference is in.
    VSection* section() const { return section_; }
    const std::vector<EngineRow*>& rows() const { return rows_; }
    EngineRow* row(const QString& engine) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows(const QStringList& engines);
    QCoro::Task<> choose(QString engine);

    VSection* section_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QStringList shownEngines_;
    std::vector<EngineRow*> rows_;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> preference_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> claudeCode_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> antigravity_;
};

}  // namespace vellutara
