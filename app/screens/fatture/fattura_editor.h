#pragma once

// The invoice editor's page: the header with its actions and check chips, the invoice's data,
// its lines, the summary and the client, in two columns from 1100 pixels or one below. It draws
// what the editor state holds and sends every edit through it.
//
//   auto* editor = new FatturaEditor(std::nullopt, QStringLiteral("TD01"), [this] { chiudi(); });

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class FatturaEditor : public QWidget {
    Q_OBJECT
public:
    // bozzaId: the draft to open, none for a new document; tipoDoc "TD04" opens a credit note,
    // anything else an invoice; onClose: called on close, after a deletion and after a
    // successful transmission.
    FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc, std::function<void()> onClose,
                  QWidget* parent = nullptr);
    ~FatturaEditor() override;

private:
    std::optional<qint64> bozzaId_;
    QString tipoDoc_;
    std::function<void()> onClose_;
};

}  // namespace vellutara
