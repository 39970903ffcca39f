#pragma once

// What the two drive pickers (the attachment picker and the folder picker) are both made of:
// the head with the drive switch, "Su" and the place shown, and the framed box whose content
// is the list, a spinner or a message.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QColor;
class QVBoxLayout;

namespace vellutara {

class ToneText;
class VButton;
class VSegmented;
struct VTokens;
namespace kit {
class LazyList;
}

namespace detail {

// The provider words of the pickers.
inline const QString kPickOneDrive = QStringLiteral("onedrive");
inline const QString kPickGoogle = QStringLiteral("google");

struct DrivePickHead {
    // Hidden until both drives have an account.
    VSegmented* driveSwitch = nullptr;
    // Disabled until given something to do.
    VButton* up = nullptr;
    // Named "trail" for tests and the assistant.
    ToneText* place = nullptr;
};

// The head, showing `provider`; `onChosen` gets the provider word of the segment tapped.
DrivePickHead makeDrivePickHead(const QString& provider,
                                std::function<void(const QString&)> onChosen);

// "Drive" and the folder names, joined by " / ".
QString drivePlace(const QStringList& names);

// The rounded frame the list sits in; content() is the layout its one child goes in.
class DriveListBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12.0;

    explicit DriveListBox(QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }
    // Replaces what the box shows with `child`, centred (a spinner or a message).
    void showCentred(QWidget* child);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// A message for the box, in `colour`.
ToneText* driveBoxMessage(const QString& text, std::function<QColor(const VTokens&)> colour);
// The small spinner of a box being read.
QWidget* driveBoxSpinner();
// An empty list for the box, named for tests and screen readers.
kit::LazyList* makeDriveList(const QString& objectName, const QString& accessibleName);

}  // namespace detail
}  // namespace vellutara
