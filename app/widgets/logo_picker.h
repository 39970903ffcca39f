#pragma once

// The company logo field of the company forms: the current logo beside two buttons that take
// an image from this computer or from the user's OneDrive. The image is kept whole as a data
// URL (its bytes in base64 with its type), which the form sends with the rest of the company.

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellutara {

class VButton;

// The form keeps the value and hands it back:
//
//   auto* logo = new LogoPicker(azienda.logoUrl, [this](const QString& url) {
//       logoUrl_ = url;
//       logoPicker_->setLogoUrl(url);
//   });
class LogoPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewSide = 56;
    static constexpr double kPreviewRadius = 14.0;
    // Larger images are refused before they become a data URL.
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;

    static QString tooLargeMessage();
    static QString downloadFailedMessage();

    LogoPicker(QString logoUrl, std::function<void(const QString&)> onChanged,
               QWidget* parent = nullptr);

    QString logoUrl() const { return logoUrl_; }
    void setLogoUrl(const QString& logoUrl);
    // The image shown in the box; null while the building icon shows.
    QImage previewImage() const { return preview_; }

    VButton* deviceButton() const { return device_; }
    VButton* oneDriveButton() const { return oneDrive_; }

private:
    QCoro::Task<> pickFromDevice();
    void openOneDrive();

    QString logoUrl_;
    std::function<void(const QString&)> onChanged_;
    QImage preview_;
    QWidget* box_;
    VButton* device_;
    VButton* oneDrive_;
};

}  // namespace vellutara
