#pragma once

// The summary of one client: master data and e-invoicing data with copy buttons, the warning
// when the client has neither recipient code nor certified address, the extra e-mail
// addresses, the linked building sites, and the ways to the mail module and to the form.

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "widgets/cliente_email_picker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;

namespace vellutara {

class PanelBar;
class VButton;
class VIconButton;
class VTextController;
class VTextField;

// "via, cap citta (provincia)", leaving out what is missing; empty when nothing is there.
QString _indirizzoCompleto(const Rec& record);
QString _indirizzoCompleto(const CompactRec& record);
// "/mail?to=" and the recipients, percent-encoded as one component.
QString _mailLink(const QString& recipients);

struct ClienteDetailOptions {
    Cliente cliente;
    std::function<void()> onBack;
    std::function<void()> onEdit;
};

class ClienteDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoBlocksWidth = 900;
    static constexpr int kBlockGap = 12;
    static constexpr int kSiteCardWidth = 290;
    static constexpr int kSiteGap = 8;
    static constexpr int kChipGap = 6;
    static constexpr int kAddFieldHeight = 34;
    static constexpr double kChipTextSize = 12.5;
    static constexpr char32_t kMailIcon = lucide::kMail;
    static constexpr char32_t kEditIcon = lucide::kPencil;
    static constexpr char32_t kCopyIcon = lucide::kCopy;
    static constexpr char32_t kAddIcon = lucide::kPlus;
    static constexpr char32_t kSiteIcon = lucide::kHardHat;

    static QString noSites() {
        return QStringLiteral("Nessuna commessa collegata a questo cliente.");
    }
    static QString noExtraEmails() { return QStringLiteral("Nessuna email aggiuntiva."); }
    static QString noCodeWarning();
    static QString addPlaceholder() {
        return QStringLiteral("Aggiungi un indirizzo, es. amministrazione@condominio.it");
    }

    explicit ClienteDetailView(ClienteDetailOptions options, QWidget* parent = nullptr);
    ~ClienteDetailView() override;

    const Cliente& cliente() const { return options_.cliente; }
    const QString& mailTo() const { return mailTo_; }
    PanelBar* bar() const { return bar_; }
    // Null while the recipients text is empty.
    ClienteEmailPicker* picker() const { return picker_; }
    VButton* mailButton() const { return mail_; }
    VTextField* addField() const { return addField_; }
    VButton* addButton() const { return add_; }
    // The chips' remove icons, in the order shown.
    QList<VIconButton*> chipRemovers() const;
    // The texts of the chips.
    QStringList chipTexts() const;
    // The names of the site cards.
    QStringList siteNames() const;

    QCoro::Task<> _aggiungi();
    QCoro::Task<> _rimuovi(qint64 emailId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildBar();
    void setMailTo(const QString& text);
    QWidget* anagraficaBlock();
    QWidget* fatturazioneBlock();
    void watchLists();
    void fillChips();
    void fillSites();
    void placeBlocks();
    // Whether the extra-address field holds an address to send (blanks do not count).
    bool addReady() const;
    void refreshAdd();

    ClienteDetailOptions options_;
    QString mailTo_;
    PanelBar* bar_ = nullptr;
    QPointer<ClienteEmailPicker> picker_;
    QPointer<VButton> mail_;
    VTextController* addText_ = nullptr;
    VTextField* addField_ = nullptr;
    VButton* add_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* sites_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    QBoxLayout* blocks_ = nullptr;
    bool watching_ = false;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> emails_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> cantieri_;
};

}  // namespace vellutara
