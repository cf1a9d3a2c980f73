// The web client carried inside the executable: a sorted index over one
// Brotli-compressed blob, and the lookup the private origin answers with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavio::assets {

struct AssetEntry {
  const char* key;  // "/index.html", "/assets/index-xxxx.js", ...
  size_t offset;    // into the blob
  size_t compressed_size;
  size_t raw_size;
};

// Generated at build time (asset_index.cpp), sorted by key.
extern const AssetEntry kAssetIndex[];
extern const size_t kAssetCount;
// The client's content policy, as its build wrote it (one header value).
extern const char kContentSecurityPolicy[];

struct Asset {
  std::string key;  // the key that was found, after the fallbacks
  std::string content_type;
  std::string bytes;  // decompressed
};

// An index sorted by key over one blob of compressed files.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const uint8_t> blob;
};

// The table carried in this executable.
const AssetTable& embedded_assets();

// The value of the Content-Security-Policy header every response of the
// private origin carries.
std::string_view content_security_policy();

// Finds the file for a request path on the private origin: the decoded path
// without a final "/", then path + ".html", path + "/index.html", and finally
// "/index.html". Nothing only when the table is unusable (no "/index.html",
// corrupt data).
std::optional<Asset> lookup_asset(std::string_view path);
std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view path);

// Decompresses one entry; nothing if the stored data is corrupt.
std::optional<std::string> decompress_entry(const AssetTable& table, const AssetEntry& entry);

// Content type by the key's extension.
std::string_view content_type_for(std::string_view key);

// "%41" -> "A"; a "%" without two hex digits stays as it is.
std::string percent_decode_path(std::string_view path);

// Checks that the index is sorted and every entry lies inside the blob and
// that the start page is present; the text says what is wrong.
std::optional<std::string> verify_asset_table(const AssetTable& table);

}  // namespace kavio::assets
