/*
 * Checks the chain from a request path to the bytes, key and content type that answer it, and the
 * policy text that goes with the assets. Small tables compressed on the spot drive the lookup
 * through its fallbacks and its failures, while the helpers for types, percent-decoding and policy
 * text are tested on their own. The last test walks the built client's folder and compares each
 * regular file with the embedded table, so it needs that folder to match the one the table was
 * generated from.
 */
#include "asset_table.h"
#include "content_policy.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using kavio::assets::AssetEntry;
using kavio::assets::AssetTable;

namespace {

// A small table built the way the generator builds the real one.
class FixtureTable {
 public:
  // Compresses each file and appends it to one shared blob. An entry notes where its part starts,
  // its compressed length and its raw length; the start is the blob's size before the insert, so
  // the push into entries_ must come before the blob grows.
  explicit FixtureTable(const std::map<std::string, std::string>& files) {
    for (const auto& [key, raw] : files) {
      // Sized for the worst case, because the encoder fails when the output does not fit. `size`
      // goes in as the room available and comes back as the bytes written, and only that many are
      // copied into the blob.
      std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
      size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                        reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                        reinterpret_cast<uint8_t*>(out.data())));
      keys_.push_back(key);
      entries_.push_back({nullptr, blob_.size(), size, raw.size()});
      blob_.insert(blob_.end(), out.begin(), out.begin() + static_cast<long>(size));
    }
    // The key pointers are set only once keys_ has stopped growing: a push_back can move the
    // strings, and short ones hold their characters inside the object, so an earlier c_str() could
    // dangle. For the same reason the fixture has to outlive the tables it hands out.
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i].key = keys_[i].c_str();  // std::map keeps keys sorted
  }
  AssetTable table() const { return {entries_, blob_}; }
  std::vector<uint8_t>& blob() { return blob_; }

 private:
  std::vector<std::string> keys_;
  std::vector<AssetEntry> entries_;
  std::vector<uint8_t> blob_;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(AssetLookup, FallbackOrderAndEdgeCases) {
  FixtureTable fixture({
      {"/index.html", "<!doctype html><div id=\"app\"></div>"},
      {"/assets/index-DhAMajx7.js", "export const ready = true;"},
      {"/guide", "plain guide"},
      {"/guide.html", "guide page"},
      {"/help.html", "help page"},
      {"/docs/index.html", "docs index"},
      {"/static/a b.png", "png bytes"},
      {"/static/%zz.txt", "literal percent"},
  });
  // `key` is the table entry that should answer, which often differs from the path asked for.
  // `type` follows that entry, not the path: "/help" is HTML because "/help.html" answered it,
  // while "/guide" has no ending and gets the generic type.
  struct Case {
    std::string path;
    std::string key;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-DhAMajx7.js", "/assets/index-DhAMajx7.js", "text/javascript"},
      // The page keeps its navigation in the fragment, so a page address is
      // never a file: the start page answers it.
      {"/pages/home/index", "/index.html", "text/html"},
      // The path itself wins over its ".html" twin.
      {"/guide", "/guide", "application/octet-stream"},
      {"/help", "/help.html", "text/html"},
      // A folder: without its final "/", + ".html", + "/index.html", then the start page.
      {"/docs/", "/docs/index.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/static/", "/index.html", "text/html"},
      // Keys are compared exactly: a letter-case twin is no hit.
      {"/assets/INDEX-DhAMajx7.js", "/index.html", "text/html"},
      {"/Index.html", "/index.html", "text/html"},
      // Percent-decoding happens before the lookup.
      {"/assets/%69ndex-DhAMajx7.js", "/assets/index-DhAMajx7.js", "text/javascript"},
      {"/static/a%20b.png", "/static/a b.png", "image/png"},
      {"/static/%zz.txt", "/static/%zz.txt", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path: \"" + c.path + "\"");
    auto asset = kavio::assets::lookup_asset(fixture.table(), c.path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.type);
  }
  auto script = kavio::assets::lookup_asset(fixture.table(), "/assets/index-DhAMajx7.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->bytes, "export const ready = true;");
}

// Two ways a lookup can come back empty. Without "/index.html" the last fallback has nothing to
// give, and the table check reports that too. With a damaged blob the key is found but its content
// cannot be unpacked.
TEST(AssetLookup, UnusableTables) {
  FixtureTable without_start_page(std::map<std::string, std::string>{{"/assets/app.js", "x"}});
  EXPECT_FALSE(kavio::assets::lookup_asset(without_start_page.table(), "/missing"));
  EXPECT_TRUE(kavio::assets::verify_asset_table(without_start_page.table()).has_value());

  FixtureTable corrupt(std::map<std::string, std::string>{{"/index.html", std::string(4000, 'k')}});
  // The entry keeps its offset and sizes, and the first two bytes stay as the encoder wrote them,
  // so the failure has to come from decoding the content and not from finding the entry.
  std::fill(corrupt.blob().begin() + 2, corrupt.blob().end(), 0xFF);
  EXPECT_FALSE(kavio::assets::lookup_asset(corrupt.table(), "/index.html"));
}

TEST(AssetLookup, ContentTypes) {
  // The last ending decides, compared with its letter case: "/a.js.map" is judged by ".map" and
  // "/a.JS" is not a script. Whatever is not recognised gets the generic binary type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.png", "image/png"},
      {"/a.webp", "image/webp"},
      {"/a.jpg", "image/jpeg"},
      {"/a.svg", "image/svg+xml"},
      {"/a.json", "application/json"},
      {"/a.zip", "application/octet-stream"},
      {"/.DS_Store", "application/octet-stream"},
      {"/a.JS", "application/octet-stream"},
      {"/a.js.map", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(kavio::assets::content_type_for(key), type) << key;
}

TEST(AssetLookup, PercentDecodingOfPaths) {
  // Only a "%" followed by two hex digits is decoded, in either letter case; a cut-off or broken
  // sequence stays as written. "+" is not a space here, and "%2F" becomes a real "/", so the
  // lookup sees one more path step.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a%2Fb", "/a/b"}, {"/%e4%b8%ad", "/\xe4\xb8\xad"},
      {"/100%", "/100%"}, {"/%4", "/%4"},
      {"/%g1x", "/%g1x"}, {"/a+b", "/a+b"},
      {"%41%42", "AB"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kavio::assets::percent_decode_path(in), out) << in;
}

TEST(ContentPolicy, OnlyAOneLinePolicyWithScriptRulesIsEmbedded) {
  struct Case {
    std::string text;
    bool usable;
  };
  // A usable policy has a script-src rule, does not allow 'unsafe-eval' and is printable ASCII on
  // a single line. The case with "\r\n" shows why: sent as a header value, its second half would
  // become a header of its own.
  const std::vector<Case> cases = {
      {"default-src 'none'; script-src 'self'", true},
      {"", false},
      {"default-src 'none'", false},
      {"script-src 'self' 'unsafe-eval'", false},
      {"script-src 'self'\r\nSet-Cookie: a=b", false},
      {"script-src 'self'\tobject-src 'none'", false},
      {"script-src 'self'; img-src \xe4\xb8\xad", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!kavio::assets::content_policy_problem(c.text).has_value(), c.usable) << c.text;
  }
  // A text file usually ends with a line break, which the check above would refuse, so trimming
  // has to take off the whole trailing run of blanks and line breaks.
  EXPECT_EQ(kavio::assets::trim_content_policy("script-src 'self'\n"), "script-src 'self'");
  EXPECT_EQ(kavio::assets::trim_content_policy("script-src 'self'\r\n \n"), "script-src 'self'");
}

// The embedded table is the built web client, byte for byte.
TEST(EmbeddedAssets, EveryDistFileRoundTrips) {
  const fs::path dist = KAVIO_WEB_DIST_DIR;
  const AssetTable& table = kavio::assets::embedded_assets();
  EXPECT_FALSE(kavio::assets::verify_asset_table(table).has_value());

  size_t files = 0;
  bool saw_module = false;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Table keys are rooted at the dist folder and use "/", which generic_string gives on every
    // platform.
    const std::string key = "/" + fs::relative(item.path(), dist).generic_string();
    SCOPED_TRACE(key);
    auto asset = kavio::assets::lookup_asset(key);
    ASSERT_TRUE(asset.has_value());
    // A file missing from the table would still get an answer, the start page, so a returned value
    // alone proves nothing. The key shows that the file itself was hit.
    EXPECT_EQ(asset->key, key);
    EXPECT_EQ(asset->bytes, read_file(item.path()));
    if (key.starts_with("/assets/") && key.ends_with(".js")) {
      saw_module = true;
      EXPECT_EQ(asset->content_type, "text/javascript");
    }
  }
  // Each file was found under its own key above, so equal counts also mean that the table holds no
  // leftover entry without a file.
  EXPECT_EQ(files, table.entries.size());
  EXPECT_TRUE(saw_module) << "the built client has no script module under /assets/";

  // The policy the client's build wrote is the one the origin sends.
  const std::string written = read_file(dist / "content-security-policy.txt");
  EXPECT_EQ(kavio::assets::content_security_policy(), kavio::assets::trim_content_policy(written));
  EXPECT_NE(kavio::assets::content_security_policy().find("script-src 'self'"), std::string_view::npos);

  auto page = kavio::assets::lookup_asset("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->bytes.find("<div id=\"app\"></div>"), std::string::npos);
  EXPECT_NE(page->bytes.find("lang=\"zh-CN\""), std::string::npos);
  EXPECT_NE(page->bytes.find("type=\"module\" crossorigin"), std::string::npos);
}
