#pragma once

// The recipients chooser of a client's "Invia mail": a "Destinatari" button opening the
// client's known e-mail addresses (main, certified, extra), each ticked while it is in the
// recipients text; a tick adds or removes it there. The caller holds the recipients text.

#include "core/lucide_icons.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class Hoverable;
class VButton;
class VCheckbox;
class VPopover;

// A client's additional e-mail records ("email", "etichetta"), by client id, kept for the
// process; the client screens invalidate a member after adding or removing an address.
extern const kit::FutureProviderFamily<qint64, std::vector<Rec>> clienteEmailsProvider;

// The addresses of a recipients text: split at every "," and ";", trimmed, empty parts left
// out, in order.
QStringList parseEmails(const QString& text);

struct ClienteEmailPickerOptions {
    qint64 clienteId = 0;
    // The client's main address.
    std::optional<QString> email;
    // The recipients text now.
    QString value;
    // Receives the new recipients text; the caller then gives it back with setValue.
    std::function<void(const QString&)> onChanged;
};

// As the client detail writes it:
//
//   auto* destinatari = new ClienteEmailPicker({.clienteId = cliente.id(),
//                                               .email = cliente.email(),
//                                               .value = a_->text()});
//   destinatari->setOnChanged([this, destinatari](const QString& text) {
//       a_->setText(text);
//       destinatari->setValue(text);
//   });
//
// With fewer than two addresses to offer (also while they load) it is hidden and takes no
// room. It watches its providers from the moment it finds their scope (on being placed, or
// at the latest when first shown).
class ClienteEmailPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPopoverWidth = 300.0;
    static constexpr double kGap = 6.0;
    static constexpr int kPadding = 12;
    static constexpr double kCaptionSize = 12.0;
    static constexpr int kCaptionGap = 8;
    static constexpr int kRowPaddingY = 4;
    static constexpr double kCheckSize = 18.0;
    static constexpr int kCheckGap = 8;
    static constexpr double kAddressSize = 13.5;
    static constexpr double kLabelSize = 12.0;
    static constexpr char32_t kButtonGlyph = lucide::kChevronDown;
    static constexpr int kButtonGlyphSize = 14;

    // One address offered, with its label ("Principale", "PEC" or the record's own).
    struct Entry {
        QString address;
        QString label;
        bool operator==(const Entry&) const = default;
    };

    explicit ClienteEmailPicker(ClienteEmailPickerOptions options, QWidget* parent = nullptr);
    ~ClienteEmailPicker() override;

    const ClienteEmailPickerOptions& options() const { return options_; }
    // Ticks follow at once, also in the open list.
    void setValue(const QString& value);
    void setOnChanged(std::function<void(const QString&)> onChanged);

    // The addresses offered now, in the order shown.
    const QList<Entry>& entries() const { return entries_; }
    VButton* button() const { return button_; }
    VPopover* popover() const { return popover_; }
    // The rows of the open list (empty while closed), and the tick of each.
    QList<Hoverable*> rows() const;
    QList<VCheckbox*> checks() const;

    // What a tap on an address's row does: takes it out of the recipients when it is there
    // (every time it appears), else adds it at the end; reports the joined text.
    void toggle(const QString& address);

    static QString caption() { return QStringLiteral("Email di questo cliente"); }

protected:
    bool event(QEvent* event) override;

private:
    void watchProviders();
    void rebuildEntries();
    void refreshTicks();
    QWidget* buildList();
    void fillList();

    ClienteEmailPickerOptions options_;
    QList<Entry> entries_;
    bool watching_ = false;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> emails_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clienti_;
    VPopover* popover_ = nullptr;
    VButton* button_ = nullptr;
    // The open list's content, gone with the popover's surface.
    QPointer<QWidget> list_;
    QList<Hoverable*> rows_;
    QList<VCheckbox*> checks_;
};

}  // namespace vellutara
