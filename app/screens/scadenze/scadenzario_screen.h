#pragma once

// The document-deadline register: the expiry dates the automation read from the firm's
// documents (and those added by hand), filtered by category and by whether renewed and
// archived ones show, each with its status badge; a date corrected from its cell, a deadline
// renewed, archived, reactivated or deleted from its row.

#include "models/rec.h"
#include "models/scadenze.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class ModuleScaffold;
class VTable;
template <class T>
class StatusView;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/scadenzario"),
//                                      [](const RouteState&) { return new ScadenzarioScreen; }));
class ScadenzarioScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 230;
    static constexpr int kFilterWidth = 230;

    static QString pageTitle() { return QStringLiteral("Scadenzario Documenti"); }
    static QString pageDescription();

    explicit ScadenzarioScreen(QWidget* parent = nullptr);
    ~ScadenzarioScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<DocumentiScadenze>* body() const { return body_; }
    // The table while some record passes the filters, else null.
    VTable* table() const { return table_; }
    const QString& categoria() const { return categoria_; }
    bool anchePassati() const { return anchePassati_; }
    void setCategoria(const QString& categoria);
    void setAnchePassati(bool on);

    // Sends the PATCH; `message` is the toast of a success. Never raises.
    QCoro::Task<> _patch(qint64 id, Json body, std::optional<QString> message = std::nullopt);
    QCoro::Task<> _elimina(Rec documento);
    void _correggi(const Rec& documento);

private:
    QWidget* buildContent(const DocumentiScadenze& registro);
    QWidget* actions(const Rec& documento);
    void redraw();

    QString categoria_ = QStringLiteral("tutte");
    bool anchePassati_ = false;
    ModuleScaffold* scaffold_;
    StatusView<DocumentiScadenze>* body_;
    VTable* table_ = nullptr;
};

}  // namespace vellutara
