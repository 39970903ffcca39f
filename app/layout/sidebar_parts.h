#pragma once

// The private pieces of AppSidebarPanel: the brand row, the list that carries the rows'
// shadows, the chat section with its rows, and the company switcher. Only the panel and its
// tests use this header.

#include "controls/hoverable.h"
#include "kit/providers.h"
#include "layout/sidebar_sources.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vellutara {

class AppSidebarPanel;
class AuthState;
class BrandIconTile;
class HoverSpring;
class SideMenuButton;
class SpringValue;

namespace sidebar {

// The logo tile and the product name, which fades in as the sidebar opens.
class BrandRow : public QWidget {
    Q_OBJECT
public:
    explicit BrandRow(double t, QWidget* parent = nullptr);
    void setT(double t);
    double nameOpacity() const;
    BrandIconTile* tile() const { return tile_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    double t_;
    BrandIconTile* tile_;
};

// The content of the scrolling list: paints the active rows' shadows behind them.
class EntryList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row of the chat section: optional icon, the label cut with an ellipsis, and a trailing
// control shown only while the pointer is over the row.
class SubButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    SubButton(std::optional<char32_t> icon, QString label, std::function<void()> onTap,
              QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QWidget* trailing() const { return trailing_; }
    double hoverValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();

    std::optional<char32_t> icon_;
    QString label_;
    QPointer<QWidget> trailing_;
    HoverSpring* hover_;
};

// A small pressable glyph: the section's chevron, and the delete mark of a conversation.
class Glyph : public Hoverable {
    Q_OBJECT
public:
    enum class Look { Chevron, Delete };

    Glyph(Look look, QString accessibleName, std::function<void()> onTap,
          QWidget* parent = nullptr);
    // The chevron's quarter turn, 0..1 (smooth).
    void setTurned(bool turned);
    double turn() const;
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    SpringValue* turn_ = nullptr;
    double opacity_ = 1.0;
};

// The assistant's section under the chat entry: new chat, settings and the conversations.
class ChatSection : public QWidget {
    Q_OBJECT
public:
    ChatSection(double t, QString location, AppSidebarPanel* panel);
    ~ChatSection() override;

    void setT(double t);
    void setLocation(const QString& location);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!expanded_); }

    SideMenuButton* head() const { return head_; }
    Glyph* chevron() const { return chevron_; }
    // The area below the head: present only above an open fraction of 0.95.
    QWidget* area() const { return area_; }
    // Whether the section watches the conversations now.
    bool watchingConversations() const;
    QList<SubButton*> subButtons() const;
    // The "Nessuna conversazione ancora." line, when shown.
    QLabel* emptyNote() const { return emptyNote_; }

    static bool insideChat(const QString& location);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void watch();
    void rebuildArea();
    void placeChevron();
    void applyAreaHeight(bool animate);
    void openConversation(const QString& id);
    void deleteConversation(const QString& id);

    double t_;
    QString location_;
    bool expanded_;
    bool wasInside_;
    AppSidebarPanel* panel_;
    SideMenuButton* head_;
    Glyph* chevron_;
    QWidget* area_;
    QWidget* block_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    SpringValue* areaHeight_;
    std::optional<std::vector<SidebarConversation>> shown_;
    bool shownEmptyNote_ = false;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<SidebarConversation>>> conversations_;
    std::optional<kit::AsyncValue<std::vector<SidebarConversation>>> latest_;
};

// The card at the bottom showing the active company; pressing it opens the company picker.
class CompanySwitcher : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kBlockWidth = 196.0;
    static constexpr double kPressedScale = 0.985;

    explicit CompanySwitcher(double t, QWidget* parent = nullptr);
    ~CompanySwitcher() override;

    void setT(double t);
    // The name line, and the detail lines shown under it.
    QString nameLine() const { return name_; }
    QStringList detailLines() const { return details_; }
    double iconOpacity() const;
    double blockOpacity() const;
    double hoverValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void readCompany(const AuthState& auth);
    double blockHeight() const;

    double t_;
    QString name_;
    QStringList details_;
    HoverSpring* hover_;
    bool watching_ = false;
    kit::SubscriptionBase session_;
};

}  // namespace sidebar
}  // namespace vellutara
