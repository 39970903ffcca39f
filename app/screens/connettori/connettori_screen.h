#pragma once

// The "Connettori" page: the engine that answers in the chat, the personal engine routes, the
// accounts of the two outside engines, then the company's Microsoft 365 and Google Drive
// connectors and the extra channels with their wizard.
//
//   shell.routes.push_back(_shellRoute(QStringLiteral("/connettori"),
//                                      [](const RouteState&) { return new ConnettoriScreen; }));

#include <QString>
#include <QWidget>

namespace vellutara {

class CanaliSection;
class ChatEngineSettings;
class ConnectorWizard;
class GoogleDrive;
class Microsoft365;
class EngineRoutesSection;
class EngineSection;
class ModuleScaffold;

class ConnettoriScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPartGap = 16;

    static QString pageTitle() { return QStringLiteral("Connettori"); }
    static QString pageDescription() {
        return QStringLiteral(
            "WhatsApp, Telegram e il tuo motore AI personale — stato reale e configurazione "
            "guidata.");
    }

    explicit ConnettoriScreen(QWidget* parent = nullptr);
    ~ConnettoriScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    ChatEngineSettings* chatEngine() const { return chatEngine_; }
    EngineRoutesSection* routes() const { return routes_; }
    EngineSection* claudeCode() const { return claudeCode_; }
    EngineSection* antigravity() const { return antigravity_; }
    Microsoft365* microsoft365() const { return microsoft365_; }
    GoogleDrive* googleDrive() const { return googleDrive_; }
    CanaliSection* canali() const { return canali_; }
    ConnectorWizard* wizard() const { return wizard_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ModuleScaffold* scaffold_;
    ChatEngineSettings* chatEngine_;
    EngineRoutesSection* routes_;
    EngineSection* claudeCode_;
    EngineSection* antigravity_;
    Microsoft365* microsoft365_;
    GoogleDrive* googleDrive_;
    CanaliSection* canali_;
    ConnectorWizard* wizard_;
};

}  // namespace vellutara
