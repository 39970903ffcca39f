/*
 * Keeps the host's channels in a registry and finds them by exact name. A plug-in publishes
 * through its registrar, which passes the channel on with the plug-in's name, used there only in
 * the error for a null channel. Both lists are searched linearly and refuse a second entry of the
 * same name. Code with no registry at hand reaches one through the current pointer, null until it
 * is set.
 */
#include "kit/platform_channels.h"

#include <QWidget>

#include <algorithm>

namespace vellutara::platform {

namespace {
PluginRegistry* _current = nullptr;
}

Channel::~Channel() = default;
RasterJob::~RasterJob() = default;

PluginRegistrar::PluginRegistrar(QString pluginName, PluginRegistry& registry)
    : pluginName_(std::move(pluginName)), registry_(registry) {}

QWidget* PluginRegistrar::view() const { return registry_.view(); }

void PluginRegistrar::publish(std::unique_ptr<Channel> channel) {
    registry_.publish(pluginName_, std::move(channel));
}

PluginRegistry::PluginRegistry(QWidget* view) : view_(view) {}

// The channels are destroyed after this body, so current() no longer gives this registry while
// they go; another registry made current meanwhile stays.
PluginRegistry::~PluginRegistry() {
    if (_current == this) _current = nullptr;
}

PluginRegistrar& PluginRegistry::registrarFor(const QString& pluginName) {
    const bool taken = std::any_of(registrars_.begin(), registrars_.end(), [&](const auto& r) {
        return r->pluginName() == pluginName;
    });
    if (taken) {
        throw PlatformError("Plug-in registrato due volte: " + pluginName.toStdString());
    }
    // Held by pointer, so references handed out earlier stay valid when the list grows.
    registrars_.push_back(std::make_unique<PluginRegistrar>(pluginName, *this));
    return *registrars_.back();
}

QStringList PluginRegistry::pluginNames() const {
    QStringList names;
    for (const auto& registrar : registrars_) names << registrar->pluginName();
    return names;
}

QStringList PluginRegistry::channelNames() const {
    QStringList names;
    for (const auto& channel : channels_) names << channel->channelName();
    return names;
}

Channel* PluginRegistry::channel(const QString& name) const {
    for (const auto& channel : channels_) {
        if (channel->channelName() == name) return channel.get();
    }
    return nullptr;
}

void PluginRegistry::publish(const QString& pluginName, std::unique_ptr<Channel> channel) {
    // Both checks come before the list changes; a refused channel is destroyed with the argument.
    if (!channel) throw PlatformError("Canale nullo dal plug-in " + pluginName.toStdString());
    const QString name = channel->channelName();
    if (this->channel(name)) {
        throw PlatformError("Canale pubblicato due volte: " + name.toStdString());
    }
    channel->setObjectName(name);
    channels_.push_back(std::move(channel));
}

PluginRegistry* PluginRegistry::current() { return _current; }

void PluginRegistry::setCurrent(PluginRegistry* registry) { _current = registry; }

}  // namespace vellutara::platform
