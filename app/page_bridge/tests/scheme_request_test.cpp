/*
 * Checks how a preview address becomes an app asset, a local document file or a remote target, and
 * what is refused on the way. The fixture builds a real tree with an asset root, a granted folder
 * holding the document's folder, and an outside folder that must stay out of reach. Lookup and
 * reading are separate steps: lookup_document_file judges the address and the file,
 * read_document_file opens it later, and some tests change the file in between. find_document_file
 * adds a download from the document's mirror when a file is missing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge {
namespace {

namespace fs = std::filesystem;

class SchemeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char name[] = "/tmp/qnv-scheme-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // The temporary folder may itself be reached through a link; resolving it first lets the
    // expected paths be compared with resolved ones.
    dir = fs::canonical(name);
    fs::create_directories(dir / "root" / "fonts");
    fs::create_directories(dir / "granted" / "doc");
    fs::create_directories(dir / "outside");
    write(dir / "root" / "index.html", "<!doctype html>");
    write(dir / "root" / "fonts" / "a.woff2", "font");
    write(dir / "outside" / "secret.png", "secret");
    write(dir / "granted" / "doc" / "pic.png", "png-bytes");
    write(dir / "granted" / "doc" / "PIC2.PNG", "png-bytes");
    write(dir / "granted" / "doc" / "table.csv", "a,b");
    write(dir / "granted" / "other.csv", "a,b");
    write(dir / "granted" / "doc" / "notes.txt", "text");
    write(dir / "granted" / "doc" / "noext", "text");
    write(dir / "granted" / "doc" / "empty.png", "");
    // A folder named like an image shows that the extension alone is not enough.
    fs::create_directory(dir / "granted" / "doc" / "folder.png");
    // This link has an image name but a data file as its target; the next one leads out of the
    // asset root.
    fs::create_symlink(dir / "granted" / "other.csv", dir / "granted" / "link.png");
    fs::create_symlink(dir / "outside" / "secret.png", dir / "root" / "escape.png");
    extensions.data = {"csv", "tsv", "json"};
    extensions.image = {"png", "jpg", "jpeg", "gif", "svg"};
  }
  void TearDown() override { fs::remove_all(dir); }

  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // The path is absolute and brings its own leading slash, so it follows fs directly.
  std::string fs_url(const fs::path& p) const {
    return "qnv-preview://app/fs" + percent_encode_path(p.string());
  }
  files::Url root() const { return files::Url::directory((dir / "root").string()); }
  std::vector<files::Url> granted() const {
    return {files::Url::directory((dir / "granted").string())};
  }
  std::optional<files::Url> doc_folder() const {
    return files::Url::directory((dir / "granted" / "doc").string());
  }
  DocumentFileKind kind(const std::string& url, const std::vector<files::Url>& folders) const {
    return lookup_document_file(url, folders, doc_folder(), extensions).kind;
  }

  fs::path dir;
  PreviewExtensions extensions;
};

TEST_F(SchemeFiles, scheme_assets_come_only_from_inside_the_root) {
  EXPECT_EQ(resolve_asset("qnv-preview://app/index.html", root()),
            files::Url::file((dir / "root" / "index.html").string()));
  EXPECT_TRUE(resolve_asset("qnv-preview://app/fonts/a.woff2", root()));
  // The escaped forms %2e%2e and %2f must be caught like the plain ones, so the path has to be
  // judged after decoding. A folder, a missing file, another host or scheme, a zero byte and a
  // broken escape are refused too, as is a path under fs, which belongs to document files.
  struct Case {
    const char* url;
  } refused[] = {
      {"qnv-preview://app/"},
      {"qnv-preview://app"},
      {"qnv-preview://app/../outside/secret.png"},
      {"qnv-preview://app/%2e%2e/outside/secret.png"},
      {"qnv-preview://app/fonts/%2e%2e%2f%2e%2e%2foutside/secret.png"},
      {"qnv-preview://app/escape.png"},
      {"qnv-preview://app/fonts"},
      {"qnv-preview://app/missing.js"},
      {"qnv-preview://other/index.html"},
      {"https://app/index.html"},
      {"qnv-preview://app/index.html%00.png"},
      {"qnv-preview://app/index%zz.html"},
      {"qnv-preview://app/index.html%"},
      {"qnv-preview://[::1]/index.html"},
      {"qnv-preview://app/fs/index.html"},
  };
  for (const auto& c : refused) EXPECT_FALSE(resolve_asset(c.url, root())) << c.url;
  EXPECT_EQ(route_of("qnv-preview://app/", root()), SchemeRoute::file);
  EXPECT_EQ(route_of("qnv-preview://app/remote?u=x", root()), SchemeRoute::remote);
  EXPECT_EQ(route_of("qnv-preview://app/index.html", root()), SchemeRoute::asset);
}

TEST_F(SchemeFiles, scheme_local_files_need_a_granted_folder_and_data_files_the_documents_folder) {
  const auto g = granted();
  // An image needs only a granted folder, while a data file must also lie in the document's own
  // folder. So table.csv passes and other.csv, one level up, does not. A link is judged by its
  // target, and a climbing path by where it ends up.
  struct Case {
    fs::path file;
    DocumentFileKind expected;
  } cases[] = {
      {dir / "granted" / "doc" / "pic.png", DocumentFileKind::file},
      {dir / "granted" / "doc" / "PIC2.PNG", DocumentFileKind::file},
      {dir / "granted" / "doc" / "table.csv", DocumentFileKind::file},
      {dir / "granted" / "other.csv",
       DocumentFileKind::refused},  // granted, outside the document's folder
      {dir / "granted" / "link.png",
       DocumentFileKind::refused},  // a link to a data file is a data file
      {dir / "granted" / "doc" / "notes.txt", DocumentFileKind::refused},
      {dir / "granted" / "doc" / "noext", DocumentFileKind::refused},
      {dir / "granted" / "doc" / "folder.png", DocumentFileKind::refused},
      {dir / "granted" / "doc" / "missing.png", DocumentFileKind::refused},
      {dir / "outside" / "secret.png", DocumentFileKind::refused},
      {dir / "granted" / "doc" / ".." / ".." / "outside" / "secret.png", DocumentFileKind::refused},
      {dir / "granted" / "doc" / "empty.png",
       DocumentFileKind::file},  // found, but nothing to read
  };
  for (const auto& c : cases) EXPECT_EQ(kind(fs_url(c.file), g), c.expected) << c.file;
  // With no folder granted, even an image beside the document is refused.
  EXPECT_EQ(kind(fs_url(dir / "granted" / "doc" / "pic.png"), {}), DocumentFileKind::refused);
  // The link's target is in the document's folder once the folder above is the document's.
  EXPECT_EQ(lookup_document_file(fs_url(dir / "granted" / "link.png"), g,
                                 files::Url::directory((dir / "granted").string()), extensions)
                .kind,
            DocumentFileKind::file);
  // Lookup found this empty file, yet reading it gives no value, so a found file can still have
  // nothing to serve.
  EXPECT_FALSE(
      read_document_file(files::Url::file((dir / "granted" / "doc" / "empty.png").string())));
  EXPECT_EQ(read_document_file(files::Url::file((dir / "granted" / "doc" / "pic.png").string())),
            "png-bytes");
}

TEST_F(SchemeFiles, scheme_escapes_in_fs_paths_decode_strictly) {
  const auto g = granted();
  const std::string doc = percent_encode_path((dir / "granted" / "doc").string());
  // An escaped slash separates folders like a plain one, and %70 is read as p. A zero byte or an
  // incomplete escape refuses the whole address. The host must match in case, so APP fails, while
  // port 80 is ignored, and so is a query of 100,000 characters.
  struct Case {
    std::string url;
    DocumentFileKind expected;
  } cases[] = {
      {"qnv-preview://app/fs" + doc + "/%70ic.png", DocumentFileKind::file},
      {"qnv-preview://app/fs" + doc + "%2fpic.png", DocumentFileKind::file},
      {"qnv-preview://app/fs" + doc + "/%2e%2e/%2e%2e/%2e%2e/outside/secret.png",
       DocumentFileKind::refused},
      {"qnv-preview://app/fs" + doc + "/pic.png%00.csv", DocumentFileKind::refused},
      {"qnv-preview://app/fs" + doc + "/pic%zz.png", DocumentFileKind::refused},
      {"qnv-preview://app/fs" + doc + "/pic.png%", DocumentFileKind::refused},
      {"qnv-preview://[::1]/fs" + doc + "/pic.png", DocumentFileKind::refused},
      {"qnv-preview://app:80/fs" + doc + "/pic.png", DocumentFileKind::file},
      {"qnv-preview://APP/fs" + doc + "/pic.png", DocumentFileKind::refused},
      {"qnv-preview://app/fs" + doc + "/pic.png?" + std::string(100'000, 'q'),
       DocumentFileKind::file},
  };
  for (const auto& c : cases) EXPECT_EQ(kind(c.url, g), c.expected) << c.url.substr(0, 200);
}

TEST_F(SchemeFiles, scheme_size_limit_is_ten_mebibytes_exactly) {
  const fs::path big = dir / "granted" / "doc" / "big.png";
  write(big, "");
  // Resizing sets the length without the test having to write the contents itself.
  fs::resize_file(big, preview_scheme::max_file_bytes);
  EXPECT_EQ(kind(fs_url(big), granted()), DocumentFileKind::file);
  EXPECT_EQ(read_document_file(files::Url::file(big.string()))->size(),
            preview_scheme::max_file_bytes);
  fs::resize_file(big, preview_scheme::max_file_bytes + 1);
  EXPECT_EQ(kind(fs_url(big), granted()), DocumentFileKind::too_large);
  // A file that grew after its size was checked is not served either.
  EXPECT_FALSE(read_document_file(files::Url::file(big.string())));
}

TEST_F(SchemeFiles, scheme_a_pipe_swapped_in_after_the_check_is_not_waited_on) {
  const fs::path pic = dir / "granted" / "doc" / "pic.png";
  ASSERT_EQ(kind(fs_url(pic), granted()), DocumentFileKind::file);
  // The lookup above accepted a regular file; replacing it now makes that answer stale before the
  // read.
  fs::remove(pic);
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(pic.c_str(), 0600), 0);
  EXPECT_FALSE(read_document_file(files::Url::file(pic.string())));  // returns, with nothing
}

class OneMirror final : public RemoteMirrors {
 public:
  explicit OneMirror(RemoteMirror m) : mirror(std::move(m)) {}
  std::optional<RemoteMirror> mirror_containing(const files::Url& file) const override {
    if (file.path().starts_with(mirror.root.path())) return mirror;
    return std::nullopt;
  }
  void fetch_missing(const RemoteMirror&, const std::string& path) override {
    fetched.push_back(path);
    // The root path has to end in a slash, because tree/ is appended as text. The target folder
    // must exist already, since the stream does not create it.
    std::ofstream(mirror.root.path() + "tree/" + path) << "downloaded";
  }
  RemoteMirror mirror;
  std::vector<std::string> fetched;
};

TEST_F(SchemeFiles, scheme_a_missing_file_of_the_documents_mirror_is_downloaded_once) {
  fs::create_directories(dir / "mirror" / "tree" / "docs");
  OneMirror mirrors({"m1", files::Url::directory((dir / "mirror").string())});
  const auto folder = files::Url::directory((dir / "mirror" / "tree" / "docs").string());
  const std::string url = fs_url(dir / "mirror" / "tree" / "docs" / "shot.png");
  // No folder is granted, yet the file is found: the mirror that holds the document's folder is
  // enough. The empty last argument counts as still wanted.
  EXPECT_EQ(find_document_file(url, {}, folder, mirrors, extensions, {}).kind,
            DocumentFileKind::file);
  EXPECT_EQ(mirrors.fetched, std::vector<std::string>{"docs/shot.png"});
  // The first call left the file on disk, so this one finds it without another fetch.
  EXPECT_EQ(find_document_file(url, {}, folder, mirrors, extensions, {}).kind,
            DocumentFileKind::file);
  EXPECT_EQ(mirrors.fetched.size(), 1u);
  // No longer wanted: nothing is downloaded.
  const std::string other = fs_url(dir / "mirror" / "tree" / "docs" / "other.png");
  EXPECT_EQ(find_document_file(other, {}, folder, mirrors, extensions, [] { return false; }).kind,
            DocumentFileKind::refused);
  EXPECT_EQ(mirrors.fetched.size(), 1u);
}

TEST(scheme_url, base_url_and_remote_target) {
  // The result ends in a slash whether or not the folder came with one. Without it, resolving a
  // relative link would replace the last folder name: pic.png would land beside Notes, not in it.
  EXPECT_EQ(base_url_for_folder(files::Url::file("/home/reader/Notes")),
            "qnv-preview://app/fs/home/reader/Notes/");
  EXPECT_EQ(base_url_for_folder(files::Url::directory("/home/reader/Notes/")),
            "qnv-preview://app/fs/home/reader/Notes/");
  EXPECT_EQ(base_url_for_folder(files::Url::file("/home/reader/My Notes")),
            "qnv-preview://app/fs/home/reader/My%20Notes/");

  // The first u parameter wins and is decoded, with its letter case kept. Plain http, a missing
  // host, port 99999, an empty value or a broken escape gives no target. The last row puts 100,000
  // empty parameters first, and they are skipped.
  struct Case {
    std::string url;
    std::optional<std::string> target;
  } cases[] = {
      {"qnv-preview://app/remote?u=https%3A%2F%2Fexample.org%2Fa.png", "https://example.org/a.png"},
      {"qnv-preview://app/remote?x=1&u=HTTPS://example.org/a.png&u=https://b",
       "HTTPS://example.org/a.png"},
      {"qnv-preview://app/remote?u=https://[2001:db8::1]:8443/a.png",
       "https://[2001:db8::1]:8443/a.png"},
      {"qnv-preview://app/remote", std::nullopt},
      {"qnv-preview://app/remote?u", std::nullopt},
      {"qnv-preview://app/remote?u=", std::nullopt},
      {"qnv-preview://app/remote?u=http://example.org/a.png", std::nullopt},
      {"qnv-preview://app/remote?u=https:///a.png", std::nullopt},
      {"qnv-preview://app/remote?u=not%20a%20url", std::nullopt},
      {"qnv-preview://app/remote?u=https://example.org:99999/a.png", std::nullopt},
      {"qnv-preview://other/remote?u=https://example.org/a.png", std::nullopt},
      {"qnv-preview://app/remote?u=%zz", std::nullopt},
      {"qnv-preview://app/remote?" + std::string(100'000, '&') + "u=https://e.org/x",
       "https://e.org/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_target(c.url), c.target) << c.url.substr(0, 120);
}

// The extension is matched in any case, so B.PNG is a PNG image. An unknown extension and a name
// without one both give the general binary type.
TEST(scheme_url, media_types_by_extension) {
  EXPECT_EQ(mime_type_for("/a/index.html"), "text/html");
  EXPECT_EQ(mime_type_for("/a/preview.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("/a/B.PNG"), "image/png");
  EXPECT_EQ(mime_type_for("/a/x.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("/a/t.csv"), "text/csv");
  EXPECT_EQ(mime_type_for("/a/f.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/a/unknown.xyz"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("/a/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace quarnel::app::page_bridge
