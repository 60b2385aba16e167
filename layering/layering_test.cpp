// The tree's layering, held to the table in layers.txt: every #include of every file and
// every link of every target goes from a module to one it may use; each folder builds one
// library named after it; each namespace of the core belongs to one library, and each
// library of the core, the engine, the converter and the app declares its folder's namespace
// only.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = QUARNEL_SOURCE_DIR;
const std::vector<std::string> kParts = {"core", "core-interface", "engine", "latex-math", "app"};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Package {
  std::vector<std::string> includes;  // header prefixes: "gtk" matches <gtk/gtk.h>, <gtkmm/...>
  std::vector<std::string> words;
  std::set<std::string> links;
};

struct Table {
  std::vector<std::string> modules;  // in table order
  std::map<std::string, std::set<std::string>> uses, test_uses;
  std::map<std::string, std::set<std::string>> extra_libraries;
  std::map<std::string, Package> packages;
  std::map<std::pair<std::string, std::string>, std::string> allowed;  // (from, to): the line
  std::vector<std::string> problems;                                   // in the table itself
};

Table read_table() {
  Table t;
  std::ifstream in(kRoot / "layering" / "layers.txt");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string text = line.substr(0, line.find('#'));
    std::vector<std::string> w = words(text);
    if (w.empty()) continue;
    auto fail = [&] { t.problems.push_back("layers.txt:" + std::to_string(number) + ": " + line); };
    auto rest_after_colon = [&](std::size_t from) {
      return std::vector<std::string>(w.begin() + static_cast<std::ptrdiff_t>(from), w.end());
    };
    if (w[0] == "package" && w.size() >= 2 && w[1].ends_with(':')) {
      Package& p = t.packages[w[1].substr(0, w[1].size() - 1)];
      std::string field;
      for (const std::string& x : rest_after_colon(2)) {
        if (x == "include" || x == "word" || x == "link") {
          field = x;
        } else if (field == "include") {
          p.includes.push_back(x);
        } else if (field == "word") {
          p.words.push_back(x);
        } else if (field == "link") {
          p.links.insert(x);
        } else {
          fail();
        }
      }
    } else if (w[0] == "library" && w.size() >= 2 && w[1].ends_with(':')) {
      for (const std::string& x : rest_after_colon(2))
        t.extra_libraries[w[1].substr(0, w[1].size() - 1)].insert(x);
    } else if (w[0] == "allow" && w.size() == 4 && w[1] == "library" && w[2].ends_with(':')) {
      t.allowed[{w[2].substr(0, w[2].size() - 1), "library " + w[3]}] = line;
    } else if (w[0] == "allow" && w.size() == 3 && w[1] == "namespace") {
      t.allowed[{"namespace", w[2]}] = line;
    } else if (w[0] == "allow" && w.size() >= 4 && w[1] == "namespace" && w[2].ends_with(':')) {
      for (const std::string& x : rest_after_colon(3))
        t.allowed[{w[2].substr(0, w[2].size() - 1), "namespace " + x}] = line;
    } else if (w[0] == "allow" && w.size() == 4 && w[2] == "->") {
      t.allowed[{w[1], w[3]}] = line;
    } else if (w.size() >= 2 && w[1] == "tests:") {
      for (const std::string& x : rest_after_colon(2)) t.test_uses[w[0]].insert(x);
    } else if (w[0].ends_with(':')) {
      std::string m = w[0].substr(0, w[0].size() - 1);
      if (t.uses.contains(m)) fail();
      t.modules.push_back(m);
      t.uses[m];
      for (const std::string& x : rest_after_colon(1)) t.uses[m].insert(x);
    } else {
      fail();
    }
  }
  return t;
}

// Everything `from` reaches through `edges`, itself left out unless a cycle leads back.
std::set<std::string> reach(const std::map<std::string, std::set<std::string>>& edges,
                            const std::set<std::string>& from) {
  std::set<std::string> seen;
  std::vector<std::string> todo(from.begin(), from.end());
  while (!todo.empty()) {
    std::string m = todo.back();
    todo.pop_back();
    if (!seen.insert(m).second) continue;
    if (auto it = edges.find(m); it != edges.end())
      todo.insert(todo.end(), it->second.begin(), it->second.end());
  }
  return seen;
}

// A use that breaks the table: the key it is allowed under (from, to) and where it is.
struct Finding {
  std::string from, to, message;
};

struct Tree {
  Table table;
  std::set<std::string> folders;                     // module folders found on disk
  std::map<std::string, std::set<std::string>> may;  // library: everything it may use
  std::map<std::string, std::set<std::string>> test_may;
  std::map<std::string, std::string> headers;  // "quarnel/doc/tree.hpp": "core/doc"

  // The module a path (relative to the root) lies in: the longest module folder above it.
  std::optional<std::string> owner(const std::string& rel) const {
    std::optional<std::string> best;
    for (const std::string& m : folders)
      if ((rel == m || rel.starts_with(m + "/")) && (!best || m.size() > best->size())) best = m;
    return best;
  }
};

const Tree& tree() {
  static const Tree t = [] {
    Tree tr;
    tr.table = read_table();
    for (const std::string& part : kParts) {
      if (fs::exists(kRoot / part / "CMakeLists.txt") && part == "core-interface")
        tr.folders.insert(part);
      if (!fs::is_directory(kRoot / part) || part == "core-interface") continue;
      for (const auto& e : fs::directory_iterator(kRoot / part))
        if (fs::exists(e.path() / "CMakeLists.txt"))
          tr.folders.insert(part + "/" + e.path().filename().string());
    }
    for (const std::string& m : tr.folders)
      for (const auto& e : fs::recursive_directory_iterator(kRoot / m)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = e.path().lexically_relative(kRoot / m);
        fs::path under;
        bool in_include = false;
        for (const fs::path& piece : rel) {
          if (in_include) under /= piece;
          if (piece == "include") in_include = true;
        }
        if (in_include && tr.owner(e.path().lexically_relative(kRoot).string()) == m)
          tr.headers.emplace(under.generic_string(), m);
      }
    for (const auto& [m, uses] : tr.table.uses) {
      tr.may[m] = reach(tr.table.uses, uses);
      std::set<std::string> tests = uses;
      tests.insert(m);
      tests.insert("core/testing");
      if (auto it = tr.table.test_uses.find(m); it != tr.table.test_uses.end())
        tests.insert(it->second.begin(), it->second.end());
      tr.test_may[m] = reach(tr.table.uses, tests);
    }
    return tr;
  }();
  return t;
}

bool is_test_code(const std::string& module, const std::string& rel) {
  fs::path inside = fs::path(rel).lexically_relative(module);
  for (const fs::path& piece : inside)
    if (piece == "tests" || piece == "fuzz" || piece == "cli" || piece == "tools" ||
        piece == "bench")
      return true;
  return false;
}

bool permitted(const Tree& t, const std::string& from, const std::string& to, bool test_code) {
  if (from == to) return true;
  const auto& may = test_code ? t.test_may : t.may;
  auto it = may.find(from);
  return it != may.end() && it->second.contains(to);
}

// Findings without a known exception fail the test.
void report(const std::vector<Finding>& findings) {
  const Table& table = tree().table;
  for (const Finding& f : findings)
    if (!table.allowed.contains({f.from, f.to}))
      ADD_FAILURE() << f.message << " [the table: layering/layers.txt]";
}

std::string package_of_include(const Tree& t, const std::string& header) {
  for (const auto& [name, p] : t.table.packages)
    for (const std::string& prefix : p.includes)
      if (header.starts_with(prefix)) return name;
  return {};
}

const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");

// Every include of every C and C++ file of every module.
std::vector<Finding> include_findings() {
  const Tree& t = tree();
  std::vector<Finding> out;
  const fs::path root = fs::weakly_canonical(kRoot);
  for (const std::string& m : t.folders)
    for (const auto& e : fs::recursive_directory_iterator(kRoot / m)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".c" && ext != ".inc") continue;
      const std::string rel = e.path().lexically_relative(kRoot).generic_string();
      if (t.owner(rel) != m) continue;
      const bool test_code = is_test_code(m, rel);
      const std::string text = read(e.path());
      std::istringstream lines(text);
      std::string line;
      for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string header = match[2];
        const std::string where = rel + ":" + std::to_string(number) + ": ";
        std::optional<std::string> to;
        const fs::path beside = e.path().parent_path() / header;
        if (match[1] == "\"" && fs::exists(beside)) {
          to = t.owner(fs::weakly_canonical(beside).lexically_relative(root).generic_string());
          if (!to) to = "(no module)";
        } else if (auto it = t.headers.find(header); it != t.headers.end()) {
          to = it->second;
        } else if (std::string p = package_of_include(t, header); !p.empty()) {
          to = p;
        } else {
          const std::string first = header.substr(0, header.find('/'));
          const bool ours = header.find('/') != std::string::npos &&
                            (first == "quarnel" || first == "morvane" || first == "kelvex" ||
                             std::find(kParts.begin(), kParts.end(), first) != kParts.end());
          // Generated headers live in the build folder.
          if (ours && header.find("/generated/") == std::string::npos)
            out.push_back({m, header, where + header + " is no module's public header"});
          continue;
        }
        if (!permitted(t, m, *to, test_code))
          out.push_back({m, *to, where + m + " may not include " + *to + " (" + header + ")"});
      }
      for (const auto& [name, p] : t.table.packages)
        for (const std::string& w : p.words)
          if (text.find(w) != std::string::npos && !permitted(t, m, name, test_code))
            out.push_back({m, name, rel + ": " + m + " may not use " + name + " (" + w + ")"});
    }
  return out;
}

struct Target {
  std::string name, type, folder;
  std::vector<std::string> links;
};

std::vector<Target> read_targets() {
  std::vector<Target> out;
  std::ifstream in(fs::path(QUARNEL_BINARY_DIR) / "layering" / "targets.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = words(line);
    if (w.size() < 3) continue;
    out.push_back({w[0], w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end())});
  }
  return out;
}

bool is_library(const Target& target) { return target.type.ends_with("_LIBRARY"); }

// Every link of every target the build defines (programs and tests count as test code).
std::vector<Finding> link_findings() {
  const Tree& t = tree();
  const std::vector<Target> targets = read_targets();
  std::map<std::string, std::string> module_of;
  for (const Target& target : targets)
    if (auto m = t.owner(target.folder)) module_of[target.name] = *m;
  std::vector<Finding> out;
  for (const Target& target : targets) {
    auto from = t.owner(target.folder);
    if (!from) continue;
    for (const std::string& item : target.links) {
      std::optional<std::string> to;
      if (auto it = module_of.find(item); it != module_of.end()) to = it->second;
      for (const auto& [name, p] : t.table.packages)
        if (p.links.contains(item)) to = name;
      if (to && !permitted(t, *from, *to, !is_library(target)))
        out.push_back({*from, *to,
                       target.folder + ": " + target.name + " links " + item + ", but " + *from +
                           " may not use " + *to});
    }
  }
  return out;
}

// The library a module's folder is named for: quarnel_<name> in the core, quarnel_app_<name>
// in the app, morvane_<name> in the engine, kelvex_<name> in the converter.
std::string library_name(const std::string& module) {
  const std::string part = module.substr(0, module.find('/'));
  const std::string name = module.substr(module.find('/') + 1);
  if (part == "core-interface") return "quarnel_studio_ffi";
  if (part == "app") return "quarnel_app_" + name;
  if (part == "engine") return "morvane_" + name;
  if (part == "latex-math") return "kelvex_" + name;
  return "quarnel_" + name;
}

std::vector<Finding> library_findings() {
  const Tree& t = tree();
  std::vector<Finding> out;
  for (const Target& target : read_targets()) {
    auto m = t.owner(target.folder);
    if (!m || !is_library(target) || target.name == library_name(*m)) continue;
    if (auto it = t.table.extra_libraries.find(*m);
        it != t.table.extra_libraries.end() && it->second.contains(target.name))
      continue;
    out.push_back({*m, "library " + target.name,
                   target.folder + ": builds " + target.name + ", not " + library_name(*m) +
                       " (a folder builds the library named after it)"});
  }
  return out;
}

const std::regex kSubdirectory(R"(add_subdirectory\(\s*([^\s)]+))");

// A module's build adds folders inside it only: one adding another module's folder would
// build that module's libraries wherever it is used.
std::vector<Finding> subdirectory_findings() {
  const Tree& t = tree();
  std::vector<Finding> out;
  for (const std::string& m : t.folders)
    for (const auto& e : fs::recursive_directory_iterator(kRoot / m)) {
      if (e.path().filename() != "CMakeLists.txt") continue;
      const std::string rel = e.path().lexically_relative(kRoot).generic_string();
      const std::string text = read(e.path());
      for (std::sregex_iterator it(text.begin(), text.end(), kSubdirectory), end; it != end; ++it)
        if ((*it)[1].str().find("..") != std::string::npos)
          out.push_back({m, "subdirectory " + (*it)[1].str(),
                         rel + ": adds " + (*it)[1].str() + ", outside " + m});
    }
  return out;
}

// The app's namespaces sit one level deeper, in quarnel::app.
const std::regex kNamespace(
    R"(^\s*namespace\s+((quarnel::app|quarnel|morvane|kelvex)(::[A-Za-z_0-9]+)?)\b)");
// A block of forward declarations names another library's types without declaring anything.
const std::regex kForwardOrBlank(
    R"(^\s*((class|struct|enum( class)?)\s+\w+(\s*:\s*[\w:]+)?;)?\s*(//.*)?$)");

// The namespace a module's library declares: its folder's name, within the core's, the
// engine's, the converter's or the app's. The export's folder is named by a keyword, which no
// namespace can be; it takes the plural. The C boundary is held to no such name.
std::optional<std::string> namespace_of(const std::string& module) {
  const std::string part = module.substr(0, module.find('/'));
  const std::string name = module.substr(module.find('/') + 1);
  if (part == "core" && name == "export") return "quarnel::exports";
  if (part == "core") return "quarnel::" + name;
  if (part == "engine") return "morvane::" + name;
  if (part == "latex-math") return "kelvex::" + name;
  if (part == "app") return "quarnel::app::" + name;
  return std::nullopt;
}

std::vector<Finding> namespace_findings() {
  const Tree& t = tree();
  std::map<std::string, std::map<std::string, std::string>> declared;  // namespace: module: file
  for (const std::string& m : t.folders) {
    if (!m.starts_with("core") && !namespace_of(m)) continue;
    for (const auto& e : fs::recursive_directory_iterator(kRoot / m)) {
      const std::string rel = e.path().lexically_relative(kRoot).generic_string();
      if (!e.is_regular_file() || is_test_code(m, rel) || t.owner(rel) != m) continue;
      std::istringstream lines(read(e.path()));
      std::string opened;  // a namespace whose block has held only forward declarations
      for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, kNamespace)) {
          opened = match[1];
        } else if (!opened.empty() && line.starts_with("}")) {
          opened.clear();
        } else if (!opened.empty() && !std::regex_search(line, kForwardOrBlank)) {
          declared[opened].emplace(m, rel);
          opened.clear();
        }
      }
    }
  }
  std::vector<Finding> out;
  const std::string_view prefix = "quarnel::";
  for (const auto& [ns, modules] : declared) {
    for (const auto& [m, file] : modules)
      if (auto own = namespace_of(m); own && ns != *own)
        out.push_back(
            {m, "namespace " + ns, file + " declares " + ns + ", but " + m + " declares " + *own});
    if (!ns.starts_with(prefix)) continue;
    // quarnel::<name> belongs to core/<name> where there is such a module.
    const std::string named = "core/" + ns.substr(prefix.size());
    if (t.folders.contains(named))
      for (const auto& [m, file] : modules)
        if (m != named)
          out.push_back(
              {"namespace", ns, file + " declares " + ns + ", the namespace of " + named});
    if (modules.size() < 2) continue;
    std::string where;
    for (const auto& [m, file] : modules) where += " " + file;
    out.push_back(
        {"namespace", ns,
         ns + " is declared by " + std::to_string(modules.size()) + " libraries:" + where});
  }
  return out;
}

// Every module folder has a line in the table, the table names only modules and packages
// that exist, and no module reaches itself through it.
TEST(Layering, TheTableCoversTheTreeWithoutCycles) {
  const Tree& t = tree();
  for (const std::string& p : t.table.problems) ADD_FAILURE() << "not understood: " << p;
  for (const std::string& m : t.folders)
    EXPECT_TRUE(t.table.uses.contains(m)) << m << " has no line in layering/layers.txt";
  auto known = [&](const std::string& x) {
    return t.table.uses.contains(x) || t.table.packages.contains(x);
  };
  for (const auto& [m, uses] : t.table.uses) {
    EXPECT_TRUE(fs::exists(kRoot / m / "CMakeLists.txt"))
        << "layers.txt names " << m << ", no module";
    for (const std::string& u : uses) EXPECT_TRUE(known(u)) << m << " uses the unknown " << u;
    EXPECT_FALSE(t.may.at(m).contains(m)) << m << " reaches itself through the table";
  }
  for (const auto& [m, uses] : t.table.test_uses)
    for (const std::string& u : uses) EXPECT_TRUE(known(u)) << m << " tests use the unknown " << u;
  EXPECT_GT(t.folders.size(), 50u);
  EXPECT_GT(t.headers.size(), 300u);
}

TEST(Layering, IncludesFollowTheTable) { report(include_findings()); }

TEST(Layering, LinksFollowTheTable) {
  ASSERT_FALSE(read_targets().empty()) << "no target list: configuring writes layering/targets.txt";
  report(link_findings());
}

TEST(Layering, EachFolderBuildsTheLibraryNamedAfterIt) {
  report(library_findings());
  report(subdirectory_findings());
}

// A namespace of the core is declared by one library only, and a library of the core, the
// engine, the converter or the app declares its folder's namespace (and namespaces nested in
// it), so that a name says where its code is.
TEST(Layering, EachNamespaceOfTheCoreBelongsToOneLibrary) { report(namespace_findings()); }

// Every known exception still stands for something in the tree, and the list is printed, so
// that what is left to untangle stays in view.
TEST(Layering, KnownExceptionsAreStillNeeded) {
  const Table& table = tree().table;
  std::set<std::pair<std::string, std::string>> seen;
  for (auto* findings : {&include_findings, &link_findings, &library_findings,
                         &subdirectory_findings, &namespace_findings})
    for (const Finding& f : findings()) seen.insert({f.from, f.to});
  std::string list;
  std::set<std::string> listed;
  for (const auto& [key, text] : table.allowed) {
    if (listed.insert(text).second) list += "  " + text + "\n";
    EXPECT_TRUE(seen.contains(key))
        << "no longer needed, remove it from layering/layers.txt: " << text << " (" << key.second
        << ")";
  }
  std::cout << (list.empty() ? "No known exceptions.\n" : "Known exceptions:\n" + list);
}

}  // namespace
