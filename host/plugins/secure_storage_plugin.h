#pragma once

// Small secrets kept enciphered (AES-256-GCM) in a private folder, one file per key, with a
// key bound to this machine and this user: a file copied elsewhere does not open.

#include "kit/platform_channels.h"

#include <mutex>

namespace vellutara::host {

class SecureStoragePlugin final : public platform::SecureStorage {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);
    // "secure_storage" in the application's data folder.
    static QString defaultFolder();
    // The machine id (the host name when there is none) and the user id.
    static QByteArray localIdentity();

    explicit SecureStoragePlugin(QString folder = defaultFolder(),
                                 const QByteArray& identity = localIdentity());
    ~SecureStoragePlugin() override;

    // Nothing when the key was never written or its file does not authenticate.
    std::optional<QByteArray> read(const QString& key) const override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    QString filePath(const QString& key) const;

private:
    void ensureFolder() const;
    const QByteArray& cipherKey() const;

    QString folder_;
    QByteArray identity_;
    mutable std::once_flag keyDerived_;
    mutable QByteArray cipherKey_;
};

}  // namespace vellutara::host
