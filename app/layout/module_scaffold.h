#pragma once

// The frame of every module page: one glass card filling the page area with an optional
// header (search box and actions, or the page's own header) over the body, the page title
// handed to the top bar, and one slot for an overlay panel that covers the page (ModulePanel).

#include "kit/animation_driver.h"
#include "kit/panel_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class GlassSurface;
class PageTitle;
class PhoneObserver;
class ModuleSearchBox;

// Builds the content of a panel: `context` is where it will stand (under the frame), `close`
// the frame's own close operation for its close and cancel controls.
using PanelBuilder = std::function<QWidget*(QWidget* context, const std::function<void()>& close)>;

struct ModuleScaffoldOptions {
    QString title;
    // Kept with the page for whoever describes it; the frame does not draw it.
    std::optional<QString> description;
    QList<QWidget*> actions;
    // Set: the standard header shows the search box and every edit is passed here.
    std::function<void(const QString&)> onSearch;
    QString searchHint = QStringLiteral("Cerca...");
    // Takes the standard header's place.
    QWidget* header = nullptr;
    QWidget* child = nullptr;
};

//   auto* page = new ModuleScaffold({.title = QStringLiteral("Clienti"),
//                                    .actions = {nuovo},
//                                    .onSearch = [this](const QString& q) { filtra(q); },
//                                    .child = table});
//   ModulePanel::open(row, [](QWidget*, auto close) { return new ClienteForm(close); });
class ModuleScaffold : public QWidget, public kit::PanelHost {
    Q_OBJECT
public:
    static constexpr int kPanelInMs = 300;
    static constexpr int kPanelOutMs = 200;
    static constexpr int kCoverFadeMs = 220;
    static constexpr int kHeaderSwitchMs = 280;
    static constexpr int kSearchWidth = 288;

    explicit ModuleScaffold(ModuleScaffoldOptions options, QWidget* parent = nullptr);
    ~ModuleScaffold() override;

    QString title() const { return options_.title; }
    std::optional<QString> description() const { return options_.description; }
    // A new title is handed to the top bar once the frame has been drawn.
    void setTitle(const QString& title);
    // Null goes back to the standard header; switching between the two kinds animates.
    void setHeader(QWidget* header);

    // Asks first when the panel on show holds typed input: a new panel takes its place.
    void openPanel(PanelBuilder builder) override;
    void closePanel() override;
    void dismissPanel() override;

    // The panel's host while one is shown (also while it leaves), else null.
    QWidget* panel() const { return entry_; }
    bool isPanelOpen() const { return entry_ != nullptr && !closing_; }
    bool isPanelClosing() const { return closing_; }
    // Header and body, kept in place under the panel.
    QWidget* content() const { return content_; }
    // The header row, or null when the page has none.
    QWidget* headerRow() const { return headerHost_; }
    GlassSurface* card() const { return card_; }
    ModuleSearchBox* searchBox() const { return search_; }

    // The most recently created frame still alive.
    static ModuleScaffold* last();

Q_SIGNALS:
    // The panel has finished leaving and is gone.
    void panelClosed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPanel(PanelBuilder builder);
    void buildHeader();
    void applyPhone(bool phone);
    void publishTitleLater();
    void cover(bool covered);
    void placePanel();
    void finishClosing();

    ModuleScaffoldOptions options_;
    PhoneObserver* phone_;
    GlassSurface* card_;
    QWidget* inner_;
    QWidget* content_;
    QWidget* headerHost_ = nullptr;
    QWidget* standardHeader_ = nullptr;
    ModuleSearchBox* search_ = nullptr;
    PageTitle* titleNotifier_ = nullptr;
    QPointer<QObject> titleScope_;
    // Which of the published titles was this page's last; 0 before it published one.
    quint64 published_ = 0;
    bool shown_ = false;
    QPointer<QWidget> entry_;
    kit::AnimationController* entryMotion_ = nullptr;
    kit::AnimationController* coverFade_;
    bool closing_ = false;
    int panelSerial_ = 0;
};

// The operations on the overlay panel of the frame around a widget, or, for a widget under
// no frame (a dialog above the window), of the most recently created frame.
class ModulePanel {
public:
    ModulePanel() = delete;
    static void open(QWidget* context, PanelBuilder builder);
    static void close(QWidget* context);
    // True under a ModuleScaffold (its body or its panel); asks nothing else.
    static bool inside(const QWidget* context);

private:
    static ModuleScaffold* _host(const QWidget* context);
};

// The search box of the standard header: a search glyph, the text and, while there is text,
// a clear glyph.
class ModuleSearchBox : public QWidget {
    Q_OBJECT
public:
    ModuleSearchBox(const QString& hint, std::function<void(const QString&)> onSearch,
                    QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    bool showsClear() const;
    QWidget* editor() const;
    QWidget* clearButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Editor;
    class ClearGlyph;
    Editor* editor_;
    ClearGlyph* clear_;
    std::function<void(const QString&)> onSearch_;
};

}  // namespace vellutara
