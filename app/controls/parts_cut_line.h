#pragma once

// The line under a long text shown in parts, once the parts allowed are on show: how much of
// the text that is, and a button that shows the next ones. Named "taglio" for tests and the
// accessibility tree; hidden until the owner shows it.
//
//   auto* line = new PartsCutLine([this] { showMoreParts(); });
//   line->setNotice(QStringLiteral("… ne è mostrato il 12%."));
//   line->show();

#include <QWidget>

#include <functional>

namespace vellutara {

class ToneText;
class VButton;

class PartsCutLine : public QWidget {
    Q_OBJECT
public:
    explicit PartsCutLine(std::function<void()> onMore, QWidget* parent = nullptr);

    // The text of the line, read as its name too.
    void setNotice(const QString& notice);
    ToneText* notice() const { return notice_; }
    VButton* moreButton() const { return more_; }

private:
    ToneText* notice_;
    VButton* more_;
};

}  // namespace vellutara
