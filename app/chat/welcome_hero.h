#pragma once

// What an empty chat shows: the glowing brand tile, a greeting typed with the user's first
// name, the question typed after it, and four suggestions that send a ready question.
//
//   auto* welcome = new WelcomeHero(compact, [this](const QString& text) { send(text); });

#include "controls/hoverable.h"

#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>

namespace vellutara {

namespace kit {
class AnimationController;
}

class SuggestionChip;

class WelcomeHero : public QWidget {
    Q_OBJECT
public:
    WelcomeHero(bool compact, std::function<void(const QString&)> onPick,
                QWidget* parent = nullptr);
    ~WelcomeHero() override;

    // "Buongiorno, Giulia": the salutation of the hour and the first word of the name.
    static QString greeting(const QString& displayName, QTime now);

    // The greeting being typed; empty until the welcome is first shown.
    QString greetingText() const;
    // The question has started typing (the greeting is done).
    bool questionShown() const;
    // The question is done: the suggestions show and can be pressed.
    bool suggestionsShown() const;
    QList<SuggestionChip*> chips() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startGreeting();
    void showQuestion();
    void showSuggestions();
    void restyle();

    struct Private;
    std::unique_ptr<Private> d;
};

// One ready question of the welcome: its icon and its text, which is also what it sends.
class SuggestionChip : public Hoverable {
    Q_OBJECT
public:
    SuggestionChip(char32_t icon, QString text, bool compact, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // While the suggestions rise into view: drawn at `opacity`, `offset` pixels below its place.
    void setEntrance(double opacity, double offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textSize() const;

    char32_t icon_;
    QString text_;
    bool compact_;
    double opacity_ = 1.0;
    double offset_ = 0.0;
    kit::AnimationController* hover_;
    kit::AnimationController* press_;
};

}  // namespace vellutara
