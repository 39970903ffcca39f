#pragma once

// The desktop folder pane of the mailbox: the choice of mailbox when there are several, then
// one entry per folder with the inbox's unread count, and the "Non importanti" view right
// after the inbox while it holds anything. Collapsed, the pane is a rail of icons whose labels
// are their tooltips. It keeps no state: the screen hands it everything and hears the choices.

#include "controls/hoverable.h"
#include "models/rec.h"

#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;

namespace vellutara {

class VSelect;
namespace kit {
class AnimationController;
}

struct FolderPaneInputs {
    // Labels shown; false gives the icon rail.
    bool expanded = true;
    bool nonImportantView = false;
    QString folder = QStringLiteral("inbox");
    qint64 unreadCount = 0;
    qint64 nonImportantCount = 0;
    // Account records: "id", "label", "config" → "email".
    std::vector<Rec> accounts;
    qint64 activeAccountId = 0;
    std::function<void(const QString& folder)> onFolder;
    std::function<void()> onNonImportant;
    std::function<void(qint64 accountId)> onAccount;
};

// One entry of the pane.
class FolderEntry : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kHoverMs = 120;

    FolderEntry(char32_t icon, QString label, qint64 count, bool selected, bool expanded,
                std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return label_; }
    qint64 count() const { return count_; }
    bool isSelected() const { return selected_; }
    bool isExpanded() const { return expanded_; }
    // The fill drawn now, hover fade included.
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paintEntry(QPainter& painter);

    char32_t icon_;
    QString label_;
    qint64 count_;
    bool selected_;
    bool expanded_;
    kit::AnimationController* hover_;
};

class FolderPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 216;
    static constexpr int kRailWidth = 60;

    explicit FolderPane(FolderPaneInputs inputs = {}, QWidget* parent = nullptr);
    ~FolderPane() override;

    // Draws the pane anew for these inputs.
    void setInputs(FolderPaneInputs inputs);
    const FolderPaneInputs& inputs() const { return inputs_; }

    // The account choice, or nullptr when there is none.
    VSelect* accountSelect() const { return select_; }
    const std::vector<FolderEntry*>& entries() const { return entries_; }
    FolderEntry* entry(const QString& label) const;

    // The name an account is listed by: its label, else the address of its config, else
    // "#" and its id.
    static QString accountName(const Rec& account);

private:
    void rebuild();

    FolderPaneInputs inputs_;
    QBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    VSelect* select_ = nullptr;
    std::vector<FolderEntry*> entries_;
};

}  // namespace vellutara
