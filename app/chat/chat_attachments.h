#pragma once

// What a file must be to go with a chat turn, and reading one from the computer for
// ChatController::uploadLocal. A file is measured before it is read: one over the limit is
// never loaded whole, nor encoded for the service.
//
//   const LocalUpload read = readLocalUpload(path);
//   if (read.file)
//       files.append(*read.file);
//   else
//       failures.append(read.failure);  // "name: reason", as uploadLocal words its own

#include "chat/chat_controller.h"

#include <QString>

#include <optional>

namespace vellutara {

// The largest file a turn carries, in bytes, before it is encoded for the service.
inline constexpr qint64 kMaxUploadBytes = 20 * 1024 * 1024;

// Why a file over kMaxUploadBytes is not sent.
QString uploadTooLargeReason();
// Why a file that cannot be opened or read is not sent.
QString uploadUnreadableReason();

struct LocalUpload {
    // The bytes and the last segment of the path, when the file could be read.
    std::optional<ChatUploadFile> file;
    // Otherwise the file's name, ": " and the reason.
    QString failure;
};

LocalUpload readLocalUpload(const QString& path);

}  // namespace vellutara
