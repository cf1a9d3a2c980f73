// Files under the data folder: uploaded pictures and the seeded ones.
#pragma once

#include "api.h"

#include <optional>
#include <string>

namespace kavio::service {

inline constexpr std::size_t kMaxUploadBytes = 5 * 1024 * 1024;

struct StoredFile {
  std::string content;
  std::string content_type;
};

// `kind` is "images" or "files"; `name` must already match the strict
// pattern of the route ([A-Za-z0-9_-]+.ext); anything else gives nullopt.
std::optional<StoredFile> read_upload(const std::string& data_dir, const std::string& kind, const std::string& name);

// The picture type from the first bytes: "png", "jpg", "gif", "webp" or "".
std::string sniff_image_type(const std::string& bytes);

struct UploadOutcome {
  bool ok = false;
  std::string error;  // Chinese, for error_reason
  std::string path;   // "/uploads/images/<generated>.<ext>"
};
// Checks size and type (by content, not by the client's name or type) and
// stores the picture under a generated name.
UploadOutcome store_uploaded_image(Service& service, const UploadedFile& file);

// Writes a file of ours (seed pictures) into uploads/images.
void write_image_file(const std::string& data_dir, const std::string& name, const std::string& bytes);

}  // namespace kavio::service
