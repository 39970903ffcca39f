#pragma once

// The "Il tuo motore LLM" section of the connectors page: the personal engine routes the
// service has registered for the user (from the profile), each marked tested or not.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QWidget>

class QVBoxLayout;

namespace vellutara {

class EngineRoutesSection : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Il tuo motore LLM"); }
    static QString emptyText() {
        return QStringLiteral(
            "Nessun motore personale registrato ancora — attivalo dal wizard qui sotto.");
    }

    explicit EngineRoutesSection(QWidget* parent = nullptr);
    ~EngineRoutesSection() override;

    // Starts watching the profile (once; again does nothing).
    void follow();

    // The routes on show, as they read.
    QStringList shownRoutes() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QVBoxLayout* lines_ = nullptr;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> profile_;
};

}  // namespace vellutara
