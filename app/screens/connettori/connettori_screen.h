#pragma once

// The "Connettori" page: the engine that answers in the chat, the personal engine routes, the
// accounts of the two outside engines, then the company's Microsoft 365 and Google Drive
// connectors and the extra channels with their wizard.
//
//   shell.routes.push_back(_shellRoute(QStringLiteral("/connettori"),
//                                      [](const RouteState&) { return new ConnettoriScreen; }));

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vellutara {

class ChatEngineSettings;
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
    static QString channelsHeading() {
        return QStringLiteral("Altri canali (WhatsApp, Telegram, ...)");
    }

    explicit ConnettoriScreen(QWidget* parent = nullptr);
    ~ConnettoriScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    ChatEngineSettings* chatEngine() const { return chatEngine_; }
    EngineRoutesSection* routes() const { return routes_; }
    EngineSection* claudeCode() const { return claudeCode_; }
    EngineSection* antigravity() const { return antigravity_; }
    // Where the Microsoft 365 and Google Drive sections stand, in this order.
    QVBoxLayout* connectorSections() const { return connectors_; }
    // Where the channel list and the connector wizard stand, under the channels heading.
    QVBoxLayout* channelSections() const { return channels_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ModuleScaffold* scaffold_;
    ChatEngineSettings* chatEngine_;
    EngineRoutesSection* routes_;
    EngineSection* claudeCode_;
    EngineSection* antigravity_;
    QVBoxLayout* connectors_ = nullptr;
    QVBoxLayout* channels_ = nullptr;
};

}  // namespace vellutara
