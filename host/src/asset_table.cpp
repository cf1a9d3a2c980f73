/*
 * Turns a request path into a decompressed file from the index and blob built into the executable.
 * lookup_asset decodes the path, looks for it and its fallbacks by binary search, and decompresses
 * the first entry found. The search needs an index in strict key order, which verify_asset_table
 * checks along with the bounds of each entry. The tables are only read, and a successful lookup
 * returns its own copy of the bytes.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "kavio/text.h"

extern "C" {
// Defined by assets_blob.S, which includes the compressed blob.
extern const uint8_t kavio_asset_blob[];
extern const uint8_t kavio_asset_blob_end[];
}

namespace kavio::assets {

namespace {

const AssetEntry* find_exact(const AssetTable& table, std::string_view key) {
  auto entries = table.entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return std::string_view(e.key) < k; });
  // lower_bound gives the first key not less than the wanted one, so a missing key lands on a
  // neighbour or the end.
  if (it != entries.end() && std::string_view(it->key) == key) return &*it;
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const AssetTable& embedded_assets() {
  static const AssetTable table{{kAssetIndex, kAssetCount},
                                {kavio_asset_blob, static_cast<size_t>(kavio_asset_blob_end - kavio_asset_blob)}};
  return table;
}

std::string_view content_security_policy() { return kContentSecurityPolicy; }

std::optional<std::string> decompress_entry(const AssetTable& table, const AssetEntry& entry) {
  // Subtracting after the first test keeps a huge size from wrapping the sum round. With a
  // 100-byte blob, offset 90 and size 20 fail because 20 > 10.
  if (entry.offset > table.blob.size() || entry.compressed_size > table.blob.size() - entry.offset) {
    return std::nullopt;
  }
  std::string out(entry.raw_size, '\0');
  size_t out_size = out.size();
  auto in = table.blob.subspan(entry.offset, entry.compressed_size);
  // An empty file still has a (tiny) Brotli stream; decoding into a
  // zero-length buffer needs a valid pointer.
  uint8_t dummy = 0;
  uint8_t* dest = out.empty() ? &dummy : reinterpret_cast<uint8_t*>(out.data());
  // out_size goes in as the buffer's capacity and comes back as the bytes written. A stream longer
  // than raw_size fails to decode; the comparison catches a shorter one.
  if (BrotliDecoderDecompress(in.size(), in.data(), &out_size, dest) != BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != entry.raw_size) {
    return std::nullopt;
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      // Kinds the client may add later; the web view needs them typed.
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(key, ext)) return type;
  }
  return "application/octet-stream";
}

std::string percent_decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // One pass that never decodes its own output: "%2541" becomes "%41", not "A". Both digits must
    // exist, so a trailing "%4" is copied as it stands.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

std::optional<Asset> lookup_asset(std::string_view path) { return lookup_asset(embedded_assets(), path); }

std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view raw_path) {
  std::string path = percent_decode_path(raw_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // The empty path is the start page; the fallbacks below then find it.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "/index.html"};
  // "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and then the start page, so an
  // unknown path is answered with the start page.
  for (const std::string& key : candidates) {
    const AssetEntry* entry = find_exact(table, key);
    if (!entry) continue;
    auto bytes = decompress_entry(table, *entry);
    // Corrupt data ends the search; going on would answer with a different file.
    if (!bytes) return std::nullopt;
    // The type follows the key found, so "/docs" served from "/docs.html" is text/html.
    return Asset{entry->key, std::string(content_type_for(entry->key)), std::move(*bytes)};
  }
  return std::nullopt;
}

std::optional<std::string> verify_asset_table(const AssetTable& table) {
  auto entries = table.entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const AssetEntry& e = entries[i];
    if (e.offset > table.blob.size() || e.compressed_size > table.blob.size() - e.offset) {
      return std::string("asset ") + e.key + " lies outside the embedded data";
    }
    // Strict order also refuses duplicate keys, of which the search could return only the first.
    if (i > 0 && !(std::string_view(entries[i - 1].key) < std::string_view(e.key))) {
      return std::string("asset index is not sorted at ") + e.key;
    }
  }
  if (!find_exact(table, "/index.html")) return std::string("the embedded web client has no /index.html");
  return std::nullopt;
}

}  // namespace kavio::assets
