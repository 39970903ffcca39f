#pragma once

// What covers the window when the download feed offers a newer build: the version with its
// notes and download address, "Aggiorna ora" with the download's progress, the link to fetch
// it in the browser, and "Più tardi" unless the release is mandatory.
//
//   gate->setUpdateOverlayBuilder([](const AppRelease& release, std::function<void()> later) {
//       return new UpdateOverlay(release, std::move(later),
//                                {.downloadAndInstall = downloadAndInstall,
//                                 .openDownloadPage = openDownloadPage});
//   });

#include "core/update_check.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace vellutara {

class AuroraBackground;
class GlassSurface;
class VButton;

// The installer's two operations, as the overlay calls them.
struct UpdateActions {
    // Reports the downloaded fraction (0..1) while it runs; ends the application on success
    // and throws on failure, with the text to show.
    std::function<QCoro::Task<>(AppRelease release, std::function<void(double)> onProgress)>
        downloadAndInstall;
    std::function<void(const AppRelease& release)> openDownloadPage;
    // False for a copy that cannot replace itself (run from its build tree): only the link
    // is offered then.
    bool canInstall = true;
};

// The download address as a link: at most two lines, cut with an ellipsis, and a tap (or
// Enter or Space from the keyboard) opens it.
class UpdateLink : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2;

    UpdateLink(QString url, std::function<void()> onTap, QWidget* parent = nullptr);
    // The lines as drawn at `width`.
    QStringList linesFor(int width) const;
    QStringList shownLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString url_;
    std::function<void()> onTap_;
};

// The bar of the download: a superellipse track filled from the left in the primary colour.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;
    static constexpr double kRadius = 5.0;

    explicit UpdateProgressBar(QWidget* parent = nullptr);
    // The share of the width filled: 0 without progress, else the progress within 0.02..1.
    static double fillFraction(std::optional<double> progress);
    double fraction() const { return fraction_; }
    void setProgress(std::optional<double> progress);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0.0;
};

class UpdateOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;
    static constexpr int kMaxCardWidth = 400;
    static constexpr double kCardRadius = 26.0;
    static constexpr int kCardPadding = 22;
    static constexpr int kNotesMaxHeight = 140;

    // "Vellutara 1.1.0 (hai la 1.0.4)".
    static QString versionLine(const QString& version);
    // The line under the bar for a progress (0..1).
    static QString statusText(double progress);
    // What the error line says for a failure's text: the integrity message as it is, the fixed
    // download message for anything else.
    static QString failureText(const QString& failure);
    static QString downloadFailedText();

    // `onLater` closes the overlay (the gate forgets the release).
    UpdateOverlay(AppRelease release, std::function<void()> onLater, UpdateActions actions = {},
                  QWidget* parent = nullptr);
    ~UpdateOverlay() override;

    const AppRelease& release() const { return release_; }
    std::optional<double> progress() const { return progress_; }
    std::optional<QString> error() const { return error_; }
    bool isBusy() const { return busy_; }

    // What "Aggiorna ora" does: downloads and installs, showing the progress meanwhile.
    void install();

    GlassSurface* card() const { return card_; }
    VButton* installButton() const { return install_; }
    VButton* openLinkButton() const { return openLink_; }
    // Null for a mandatory release.
    VButton* laterButton() const { return later_; }
    UpdateLink* link() const { return link_; }
    // Null when the notes are empty.
    QWidget* notesBox() const { return notesBox_; }
    QWidget* progressBlock() const { return progressBlock_; }
    QWidget* actionBlock() const { return actionBlock_; }
    UpdateProgressBar* progressBar() const { return bar_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return errorLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> runInstall(QPointer<UpdateOverlay> overlay, AppRelease release,
                                    UpdateActions actions);
    void setProgress(double progress);
    void finishInstall(std::optional<QString> failure);
    void openPage();
    void refresh();
    void placeCard();

    AppRelease release_;
    std::function<void()> onLater_;
    UpdateActions actions_;
    std::optional<double> progress_;
    std::optional<QString> error_;
    bool busy_ = false;

    AuroraBackground* aurora_ = nullptr;
    QWidget* stage_ = nullptr;
    GlassSurface* card_ = nullptr;
    UpdateLink* link_ = nullptr;
    QWidget* notesBox_ = nullptr;
    QWidget* progressBlock_ = nullptr;
    QWidget* actionBlock_ = nullptr;
    UpdateProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    VButton* install_ = nullptr;
    VButton* openLink_ = nullptr;
    VButton* later_ = nullptr;
};

}  // namespace vellutara
