/*
 * Pictures enter through the upload endpoint, are typed by their leading bytes, get a generated
 * name and are written below the data folder, with a row added to the uploads table. Reading goes
 * the other way: folder kind and name are checked, then the file is loaded whole and its content
 * type is derived from the extension. Both directions share one name rule, so a name the writer
 * accepts can also be read back.
 */
#include "uploads.h"

#include "crypto.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavio::service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Accepts up to 90 ASCII letters, digits, _ and -, with exactly one dot that is not first. So
// a.png passes, while .png, a.b.png and x/a.png fail; without separators a name cannot leave its
// folder.
bool safe_name(const std::string& name) {
  if (name.empty() || name.size() > 90 || name[0] == '.') return false;
  int dots = 0;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (c == '.')
      ++dots;
    else if (!ok)
      return false;
  }
  return dots == 1;
}

// The comparison is case-sensitive: a.PNG gets the generic type.
std::string content_type_for(const std::string& name) {
  auto ext = name.substr(name.rfind('.') + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

std::optional<StoredFile> read_upload(const std::string& data_dir, const std::string& kind, const std::string& name) {
  if ((kind != "images" && kind != "files") || !safe_name(name)) return std::nullopt;
  fs::path p = fs::path(data_dir) / "uploads" / kind / name;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // Streaming an empty file sets the fail bit on ss, but ss.str() is still "", so an empty file
  // comes back as empty content and not as nullopt.
  ss << in.rdbuf();
  return StoredFile{ss.str(), content_type_for(name)};
}

std::string sniff_image_type(const std::string& b) {
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "png";
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return "jpg";
  if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) return "gif";
  // Bytes 4 to 7 hold the RIFF size, which differs per file, so only the marks on either side are
  // compared.
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) return "webp";
  return "";
}

UploadOutcome store_uploaded_image(Service& service, const UploadedFile& file) {
  UploadOutcome out;
  if (file.content.empty()) {
    out.error = "上传的文件为空";
    return out;
  }
  // The limit itself is allowed: 5242880 bytes pass, 5242881 do not.
  if (file.content.size() > kMaxUploadBytes) {
    out.error = "图片不能超过5MB";
    return out;
  }
  std::string type = sniff_image_type(file.content);
  if (type.empty()) {
    out.error = "只支持 PNG、JPG、GIF、WEBP 图片";
    return out;
  }
  std::string name = random_hex(24) + "." + type;
  // The file is written before its row, so a failed write throws and leaves no row pointing at a
  // missing picture.
  write_image_file(service.config().data_dir, name, file.content);
  service.store().exec("INSERT INTO uploads (file_name, content_type, size, created_at) VALUES (?, ?, ?, ?)",
                       {name, content_type_for(name), static_cast<std::int64_t>(file.content.size()), service.now()});
  out.ok = true;
  out.path = "/uploads/images/" + name;
  return out;
}

void write_image_file(const std::string& data_dir, const std::string& name, const std::string& bytes) {
  if (!safe_name(name)) throw std::runtime_error("bad image file name");
  fs::path dir = fs::path(data_dir) / "uploads" / "images";
  fs::create_directories(dir);
  // Written under a temporary name and renamed, so a reader never meets a half-written picture.
  // The .part name has two dots, which read_upload refuses.
  fs::path tmp = dir / (name + ".part");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, dir / name);
}

void register_upload_endpoints(Service& service) {
  // Pictures for comments, notes and feedback: multipart, field "file".
  service.add({Family::Api, Family::Wxcx}, "uploads/image",
              {[](Context& ctx) -> json {
                 // Only the first file of the request is stored; further ones are ignored.
                 if (ctx.request.files.empty()) return fail(1, "请选择要上传的图片");
                 auto outcome = store_uploaded_image(ctx.service, ctx.request.files.front());
                 if (!outcome.ok) return fail(1, outcome.error);
                 return ok({{"url", outcome.path}, {"full_url", ctx.service.absolute(outcome.path)}});
               },
               Access::SignedIn});
}

}  // namespace kavio::service
