#pragma once

// The pieces module screens build their forms and dialogs from: the sentence a failure shows
// the user, a labelled field, a row of fields that stacks on phones, an inline error line, a
// glass section and the plain card that holds a page's main content.

#include "core/glass.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;

namespace vellutara {

class PhoneObserver;

inline const QString kApiMessageFallback = QStringLiteral("Operazione non riuscita.");

// What a caught failure says to the user: the message of an AppError (an ApiError's is the
// service's own sentence or the client's time-out or network one), the what() of any other
// exception; `fallback` only when that text is empty.
//
//   try { co_await api.del(path); } catch (const AppError& error) { toast(apiMessage(error)); }
QString apiMessage(const std::exception& error, const QString& fallback = kApiMessageFallback);
// The same for whatever was thrown; a failure that is no std::exception gives `fallback`.
QString apiMessage(const std::exception_ptr& error, const QString& fallback = kApiMessageFallback);

// A control under its caption, stretched to the width. The caption also names the controls
// inside for the assistant (and a text field inside for screen readers).
class LField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelSize = 13;
    static constexpr int kLabelGap = 6;

    LField(const QString& label, QWidget* child, QWidget* parent = nullptr);

    QString label() const;
    QLabel* labelWidget() const { return label_; }
    QWidget* child() const { return child_; }

private:
    QLabel* label_;
    QWidget* child_;
};

// Fields side by side, 12 pixels apart, top-aligned, child i taking flex[i] shares of the
// width (1 each without flex); on phones a column of full-width fields 12 pixels apart.
class FieldRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    explicit FieldRow(QList<QWidget*> children, std::optional<QList<int>> flex = std::nullopt,
                      QWidget* parent = nullptr);

    bool isStacked() const;

private:
    PhoneObserver* phone_;
};

// The error line under a form: 8 pixels of space and the message in the destructive colour,
// or, without a message, nothing at all (hidden, so a spaced layout adds no gap for it).
class FormError : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kTextSize = 13;

    explicit FormError(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);
    QLabel* messageLabel() const { return label_; }

private:
    void restyle();

    std::optional<QString> message_;
    QLabel* label_;
};

struct VSectionOptions {
    std::optional<QString> title;
    // Takes the place of the title; taken over.
    QWidget* header = nullptr;
    // Taken over.
    QWidget* child = nullptr;
    // Always given by the caller; most sections use 22 × 20.
    QMargins padding;
};

// A glass section: an optional heading, 12 pixels, its content. Radius 24, 20 on phones,
// where a padding wider than 14 at the left becomes 14 across and at most 14 above and below.
//
//   auto* dati = new VSection({.title = QStringLiteral("Dati principali"),
//                              .child = form,
//                              .padding = {22, 20, 22, 20}});
class VSection : public GlassSurface {
    Q_OBJECT
public:
    static constexpr double kRadius = 24.0;
    static constexpr double kPhoneRadius = 20.0;
    static constexpr int kPhoneInset = 14;
    static constexpr int kTitleSize = 15;
    static constexpr int kHeadingGap = 12;

    explicit VSection(VSectionOptions options, QWidget* parent = nullptr);

    // The padding in use now, after the phone rule.
    QMargins effectivePadding() const { return style().padding; }
    QWidget* content() const { return content_; }
    QLabel* titleLabel() const { return title_; }

private:
    void applyPhone(bool phone);

    VSectionOptions options_;
    PhoneObserver* phone_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
};

// The translucent rounded card that holds a page's main content (a table, a list).
class ContentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 22.0;

    // `child` is taken over.
    ContentCard(QWidget* child, QMargins padding, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QColor fill() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
};

}  // namespace vellutara
