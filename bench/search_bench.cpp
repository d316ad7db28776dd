// search_in_files through the dispatcher (hits counted on the channel, each one encoded as the
// bridge does) against ripgrep on the same corpus with the flags that make it do the same work
// (ripgrep a new process printing its counts), and side by side both as processes writing every
// hit (our search as tovrin-search-hits, one JSON line per hit; ripgrep printing each matching
// line with its file, line number and column); the bridge form of paths against a plain copy,
// and the office search from a warm cache against a cold one and against the same text as
// plain files. TOVRIN_SEARCH_BENCH=full builds the full corpora (20,000 files / 500 MB and a
// renamed copy of the page's installed packages); without it the corpora are a small smoke size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <zip.h>

#include "bench_support.hpp"
#include "commands/command_table.hpp"
#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"
#include "lib/json/json_text.hpp"
#include "lib/paths/path_auth.hpp"
#include "services/files/file_kinds.hpp"
#include "lib/text/utf8.hpp"
#include "services/search/parallel_walk.hpp"

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// What Google Benchmark appends to the names of runs configured as below.
constexpr std::string_view kRunSuffix = "/iterations:1/repeats:5/real_time";

bool full_size() {
  const char* v = std::getenv("TOVRIN_SEARCH_BENCH");
  return v && std::string_view(v) == "full";
}

// A private folder under the temp folder, removed at exit.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "tovrin-search-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

void spit(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Words of generated text: a fixed vocabulary of made-up words and a few marked ones.
class TextGen {
 public:
  explicit TextGen(unsigned seed) : rng_(seed) {
    std::uniform_int_distribution<int> len(2, 10), letter(0, 25);
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      for (int k = len(rng_); k > 0; --k) w += static_cast<char>('a' + letter(rng_));
      words_.push_back(w);
    }
  }
  std::string line() {
    std::uniform_int_distribution<std::size_t> pick(0, words_.size() - 1);
    std::uniform_int_distribution<int> count(6, 16), roll(0, 99999);
    std::string out;
    for (int k = count(rng_); k > 0; --k) {
      if (!out.empty()) out += ' ';
      int r = roll(rng_);
      if (r < 25) out += "needle";                            // the common literal
      else if (r < 45) out += r % 3 ? "Quantum" : "QUANTUM";  // the case-insensitive one
      else if (r < 55) out += r % 2 ? "RangeError" : "TypeError(";
      else if (r == 99999) out += "zqxjvrare";                // the rare one
      else out += words_[pick(rng_)];
    }
    return out;
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> words_;
};

struct Corpus {
  std::string root;
  std::string error;  // set when the corpus could not be had
};

// (a) a generated tree of text files in folders of 100.
const Corpus& generated_tree() {
  static const Corpus corpus = [] {
    const int files = full_size() ? 20'000 : 400;
    const std::size_t bytes_per_file = full_size() ? 27'000 : 8'000;
    fs::path root = scratch().path / "tree";
    TextGen gen(7);
    const char* exts[] = {".md", ".txt", ".js", ".py", ".json"};
    for (int i = 0; i < files; ++i) {
      fs::path dir = root / fmt::format("d{:03}", i / 100) / (i % 7 == 0 ? ".hidden" : "");
      fs::create_directories(dir);
      std::string text;
      while (text.size() < bytes_per_file) text += gen.line() + '\n';
      spit(dir / fmt::format("file{}{}", i, exts[i % 5]), text);
    }
    return Corpus{root.string(), {}};
  }();
  return corpus;
}

// (b) a copy of the page's installed packages under a name that neither tool skips.
const Corpus& packages_copy() {
  static const Corpus corpus = [] {
    fs::path source = fs::path(TOVRIN_SOURCE_DIR) / "frontend/node_modules";
    if (!fs::is_directory(source)) return Corpus{{}, "frontend/node_modules is not installed"};
    fs::path root = scratch().path / "packages";
    if (full_size()) {
      fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } else {
      int n = 0;
      for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator() && n < 400; ++it) {
        if (!it->is_regular_file() || it->is_symlink()) continue;
        fs::path target = root / fs::relative(it->path(), source);
        fs::create_directories(target.parent_path());
        fs::copy_file(it->path(), target);
        ++n;
      }
    }
    return Corpus{root.string(), {}};
  }();
  return corpus;
}

class CountingResponder : public Responder {
 public:
  explicit CountingResponder(HeadlessShell& s) : shell_(s) {}
  void resolve(Json value) override { finish(true, std::move(value)); }
  void reject(Json error) override { finish(false, std::move(error)); }
  void channel_message(std::uint64_t, Json message) override {
    std::string text = json_text(message);  // what the bridge does with every hit
    encoded_bytes.fetch_add(text.size(), std::memory_order_relaxed);
    hits.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t> hits{0}, encoded_bytes{0};
  std::atomic<bool> done{false};
  bool ok = false;
  Json value;

 private:
  void finish(bool success, Json v) {
    ok = success;
    value = std::move(v);
    done.store(true);
    shell_.wake();
  }
  HeadlessShell& shell_;
};

struct Host {
  HeadlessShell shell;
  App app{shell};
  Host() { app.search_cache_override = (scratch().path / "cache").string(); }
};

Host& host() {
  static Host h;
  return h;
}

struct QuerySpec {
  std::string query;
  bool case_sensitive;
  bool regex;
};

// Runs one search through the dispatcher; the number of hits, or -1 on failure.
std::int64_t our_search(const std::string& root, const QuerySpec& q, const std::optional<std::string>& glob = {}) {
  Host& h = host();
  allow_root(h.app.state.allowed_roots, root);
  Json query = {{"root", root}, {"query", q.query}, {"caseSensitive", q.case_sensitive}, {"isRegex", q.regex},
                {"includeGlob", glob ? Json(*glob) : Json(nullptr)}, {"maxResults", UINT64_MAX}};
  auto responder = std::make_shared<CountingResponder>(h.shell);
  invoke_dispatch(h.app, command_table(),
                  Call{"search_in_files", Json{{"query", query}, {"onHit", {{"__tvChannel", 1}}}}, responder});
  h.shell.pump_until([&] { return responder->done.load(); });
  if (!responder->ok || responder->value != responder->hits.load()) return -1;
  return static_cast<std::int64_t>(responder->hits.load());
}

// The number of lines of a file.
std::int64_t line_count(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::int64_t n = 0;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) n += std::count(buf, buf + in.gcount(), '\n');
  return n;
}

// Our search as a process of its own writing every hit, one JSON line each (the text the bridge
// sends); the number of hits, or -1 on failure.
std::int64_t our_search_process(const std::string& root, const QuerySpec& q) {
  const std::string out = (scratch().path / "ours.out").string();
  int status = bench::run_tool({TOVRIN_SEARCH_HITS_PATH, root.c_str(), q.query.c_str(), q.case_sensitive ? "1" : "0",
                                q.regex ? "1" : "0"},
                               out.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line_count(out) : -1;
}

// What ripgrep writes: the count of matching lines per file, or every matching line with its
// file, line number and column.
enum class RgOutput { Counts, Hits };

std::vector<std::string> ripgrep_output_args(RgOutput output) {
  if (output == RgOutput::Counts) return {"--count", "--no-filename"};
  return {"--line-number", "--column", "--no-heading", "--with-filename"};
}

// ripgrep with the same scope as our classification and walk.
std::vector<std::string> ripgrep_args(const std::string& root, const QuerySpec& q, RgOutput output) {
  std::vector<std::string> a = {"rg", "--hidden", "--no-ignore-vcs", "--no-ignore-parent", "--no-ignore-global",
                                "--no-follow", "-j", std::to_string(walker_thread_count()), "--text", "--max-filesize",
                                "8M", "--no-messages"};
  for (std::string& o : ripgrep_output_args(output)) a.push_back(std::move(o));
  if (!q.case_sensitive) a.push_back("-i");
  if (!q.regex) a.push_back("-F");
  for (std::string_view ext : text_extensions())
    if (!is_binary_extension(ext)) a.push_back(fmt::format("--iglob=*.{}", ext));
  a.push_back("--glob=!node_modules");
  a.push_back("--glob=!.git");
  a.push_back("-e");
  a.push_back(q.query);
  a.push_back(root);
  return a;
}

// ripgrep as a user types it: its own defaults for scope (ignore files, hidden files, binary
// detection), no globs; its count differs from ours, so only its time is compared.
std::vector<std::string> ripgrep_typed_args(const std::string& root, const QuerySpec& q, RgOutput output) {
  std::vector<std::string> a = {"rg", "--no-messages"};
  for (std::string& o : ripgrep_output_args(output)) a.push_back(std::move(o));
  if (!q.case_sensitive) a.push_back("-i");
  if (!q.regex) a.push_back("-F");
  a.push_back("-e");
  a.push_back(q.query);
  a.push_back(root);
  return a;
}

// The number of matching lines ripgrep reports, or -1 on failure.
std::int64_t ripgrep_search(const std::string& root, const QuerySpec& q, bool as_typed, RgOutput output) {
  std::vector<std::string> args = as_typed ? ripgrep_typed_args(root, q, output) : ripgrep_args(root, q, output);
  std::vector<const char*> argv;
  for (const std::string& s : args) argv.push_back(s.c_str());
  const std::string out = (scratch().path / "rg.out").string();
  int status = 0;
  try {
    status = bench::run_tool(argv, out.c_str());
  } catch (const std::runtime_error&) {
    return -1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  if (output == RgOutput::Hits) return line_count(out);
  std::ifstream in(out);
  std::int64_t total = 0, n = 0;
  while (in >> n) total += n;
  return total;
}

const std::map<std::string, QuerySpec> kTreeQueries = {
    {"rare", {"zqxjvrare", true, false}},
    {"common", {"needle", true, false}},
    {"caseless", {"quantum", false, false}},
    {"regex", {"[A-Z][a-z]+Error\\b", true, true}},
};
const std::map<std::string, QuerySpec> kPackageQueries = {
    {"rare", {"Permission is hereby granted", true, false}},
    {"common", {"function", true, false}},
    {"caseless", {"error", false, false}},
    {"regex", {"function\\s+[a-zA-Z_]+\\(", true, true}},
};

// Our count per corpus and query, for the check on ripgrep's side.
std::map<std::string, std::int64_t>& our_counts() {
  static std::map<std::string, std::int64_t> counts;
  return counts;
}

// The corpus, or none after marking the benchmark skipped.
const Corpus* corpus_or_skip(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  if (c.error.empty()) return &c;
  state.SkipWithError(c.error.c_str());
  return nullptr;
}

void run_ours(benchmark::State& state, const Corpus& (*corpus)(), const char* corpus_name, const std::string& key,
              const std::map<std::string, QuerySpec>* queries) {
  const Corpus* c = corpus_or_skip(state, corpus);
  if (!c) return;
  const QuerySpec& q = queries->at(key);
  std::int64_t hits = our_search(c->root, q);  // warms the page cache for both sides
  for (auto _ : state) hits = our_search(c->root, q);
  our_counts()[std::string(corpus_name) + "/" + key] = hits;
  state.counters["lines"] = static_cast<double>(hits);
  state.SetLabel(fmt::format("vs:Ripgrep/{0}/{1}{2},RipgrepAsTyped/{0}/{1}{2}", corpus_name, key, kRunSuffix));
  if (hits < 0) state.SkipWithError("search failed");
}

// Our search as a process writing every hit, against ripgrep doing the same.
void run_ours_process(benchmark::State& state, const Corpus& (*corpus)(), const char* corpus_name,
                      const std::string& key, const std::map<std::string, QuerySpec>* queries) {
  const Corpus* c = corpus_or_skip(state, corpus);
  if (!c) return;
  const QuerySpec& q = queries->at(key);
  std::int64_t hits = our_search_process(c->root, q);
  for (auto _ : state) hits = our_search_process(c->root, q);
  state.counters["lines"] = static_cast<double>(hits);
  state.SetLabel(fmt::format("vs:RipgrepHits/{0}/{1}{2},RipgrepHitsAsTyped/{0}/{1}{2}", corpus_name, key, kRunSuffix));
  if (hits < 0) state.SkipWithError("search process failed");
  else if (auto ours = our_counts().find(std::string(corpus_name) + "/" + key); ours != our_counts().end() && ours->second != hits)
    state.SkipWithError(fmt::format("hits differ from the search in process: {} and {}", hits, ours->second).c_str());
}

template <RgOutput output>
void run_ripgrep(benchmark::State& state, const Corpus& (*corpus)(), const char* corpus_name, const std::string& key,
                 const std::map<std::string, QuerySpec>* queries) {
  const Corpus* c = corpus_or_skip(state, corpus);
  if (!c) return;
  const QuerySpec& q = queries->at(key);
  std::int64_t lines = ripgrep_search(c->root, q, false, output);
  for (auto _ : state) lines = ripgrep_search(c->root, q, false, output);
  state.counters["lines"] = static_cast<double>(lines);
  auto ours = our_counts().find(std::string(corpus_name) + "/" + key);
  if (lines < 0) state.SkipWithError("ripgrep failed (is it installed?)");
  else if (ours != our_counts().end() && ours->second != lines)
    state.SkipWithError(fmt::format("matching lines differ: ours {}, ripgrep {}", ours->second, lines).c_str());
}

template <RgOutput output>
void run_ripgrep_typed(benchmark::State& state, const Corpus& (*corpus)(), const char*, const std::string& key,
                       const std::map<std::string, QuerySpec>* queries) {
  const Corpus* c = corpus_or_skip(state, corpus);
  if (!c) return;
  const QuerySpec& q = queries->at(key);
  std::int64_t lines = ripgrep_search(c->root, q, true, output);
  for (auto _ : state) lines = ripgrep_search(c->root, q, true, output);
  state.counters["lines"] = static_cast<double>(lines);
  if (lines < 0) state.SkipWithError("ripgrep failed (is it installed?)");
}

void register_pair(const char* corpus_name, const Corpus& (*corpus)(), const std::map<std::string, QuerySpec>* queries) {
  for (const auto& [key, query] : *queries) {
    auto configure = [](benchmark::internal::Benchmark* b) {
      b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(fmt::format("Search/{}/{}", corpus_name, key).c_str(), run_ours, corpus,
                                           corpus_name, key, queries));
    configure(benchmark::RegisterBenchmark(fmt::format("Ripgrep/{}/{}", corpus_name, key).c_str(),
                                           run_ripgrep<RgOutput::Counts>, corpus, corpus_name, key, queries));
    configure(benchmark::RegisterBenchmark(fmt::format("RipgrepAsTyped/{}/{}", corpus_name, key).c_str(),
                                           run_ripgrep_typed<RgOutput::Counts>, corpus, corpus_name, key, queries));
    // Both sides as processes writing every hit.
    configure(benchmark::RegisterBenchmark(fmt::format("SearchProcess/{}/{}", corpus_name, key).c_str(),
                                           run_ours_process, corpus, corpus_name, key, queries));
    configure(benchmark::RegisterBenchmark(fmt::format("RipgrepHits/{}/{}", corpus_name, key).c_str(),
                                           run_ripgrep<RgOutput::Hits>, corpus, corpus_name, key, queries));
    configure(benchmark::RegisterBenchmark(fmt::format("RipgrepHitsAsTyped/{}/{}", corpus_name, key).c_str(),
                                           run_ripgrep_typed<RgOutput::Hits>, corpus, corpus_name, key, queries));
  }
}

// 200 Word documents, and the same text as plain files.
struct OfficeCorpus {
  std::string docs, plain;
};

const OfficeCorpus& office_corpus() {
  static const OfficeCorpus corpus = [] {
    fs::path docs = scratch().path / "office", plain = scratch().path / "office-plain";
    fs::create_directories(docs);
    fs::create_directories(plain);
    TextGen gen(11);
    for (int i = 0; i < 200; ++i) {
      std::string xml = "<?xml version=\"1.0\"?><w:document><w:body>", text;
      for (int p = 0; p < (full_size() ? 400 : 40); ++p) {
        std::string line = gen.line();
        std::string_view rest = line;
        std::size_t cut = rest.size() / 2;
        // Two formatting runs per paragraph, as Word writes them.
        xml += fmt::format("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>{}</w:t></w:r><w:r><w:t>{}</w:t></w:r></w:p>",
                           rest.substr(0, cut), rest.substr(cut));
        text += line + '\n';
      }
      xml += "</w:body></w:document>";
      std::string path = (docs / fmt::format("doc{}.docx", i)).string();
      int err = 0;
      zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
      zip_file_add(z, "word/document.xml", zip_source_buffer(z, xml.data(), xml.size(), 0), 0);
      zip_close(z);
      spit(plain / fmt::format("doc{}.txt", i), text);
    }
    return OfficeCorpus{docs.string(), plain.string()};
  }();
  return corpus;
}

const QuerySpec kOfficeQuery{"needle", true, false};

void BM_OfficeSearchColdCache(benchmark::State& state) {
  const OfficeCorpus& c = office_corpus();
  std::int64_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(*host().app.search_cache_override);
    state.ResumeTiming();
    hits = our_search(c.docs, kOfficeQuery);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(fmt::format("vs:OfficeSearchWarmCache{}", kRunSuffix));
}

void BM_OfficeSearchWarmCache(benchmark::State& state) {
  const OfficeCorpus& c = office_corpus();
  std::int64_t hits = our_search(c.docs, kOfficeQuery);  // fills the cache
  for (auto _ : state) hits = our_search(c.docs, kOfficeQuery);
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(fmt::format("vs:OfficePlainText{}", kRunSuffix));
}

void BM_OfficePlainText(benchmark::State& state) {
  const OfficeCorpus& c = office_corpus();
  std::int64_t hits = our_search(c.plain, kOfficeQuery);
  for (auto _ : state) hits = our_search(c.plain, kOfficeQuery);
  state.counters["hits"] = static_cast<double>(hits);
}

// The paths of every file of the generated tree relative to its root, one name in 100 not UTF-8.
const std::vector<std::string>& tree_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 20'000; ++i) {
      std::string name = fmt::format("file{}{}", i, i % 100 == 0 ? "\xff\xfe.md" : ".md");
      out.push_back(fmt::format("d{:03}/{}{}", i / 100, i % 7 == 0 ? ".hidden/" : "", name));
    }
    return out;
  }();
  return paths;
}

// What a hit's paths cost in their bridge form (the full path and the relative one, as each hit
// carries them), against plain copies of the same paths: 20,000 paths per iteration.
void BM_HitPathsBridgeForm(benchmark::State& state) {
  const std::string root = "/home/user/notes";
  for (auto _ : state)
    for (const std::string& rel : tree_paths()) {
      std::string rel_form = to_bridge_name(rel);
      std::string full = to_valid_utf8(root + '/' + rel_form);
      benchmark::DoNotOptimize(full);
      benchmark::DoNotOptimize(rel_form);
    }
  state.counters["ns_per_path"] = benchmark::Counter(static_cast<double>(tree_paths().size()) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetLabel("vs:HitPathsPlainCopy");
}

void BM_HitPathsPlainCopy(benchmark::State& state) {
  const std::string root = "/home/user/notes";
  for (auto _ : state)
    for (const std::string& rel : tree_paths()) {
      std::string rel_form = rel;
      std::string full = root + '/' + rel;
      benchmark::DoNotOptimize(full);
      benchmark::DoNotOptimize(rel_form);
    }
  state.counters["ns_per_path"] = benchmark::Counter(static_cast<double>(tree_paths().size()) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

const bool registered = [] {
  register_pair("tree", generated_tree, &kTreeQueries);
  register_pair("packages", packages_copy, &kPackageQueries);
  for (auto* b : {benchmark::RegisterBenchmark("OfficePlainText", BM_OfficePlainText),
                  benchmark::RegisterBenchmark("OfficeSearchWarmCache", BM_OfficeSearchWarmCache),
                  benchmark::RegisterBenchmark("OfficeSearchColdCache", BM_OfficeSearchColdCache)})
    b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("HitPathsPlainCopy", BM_HitPathsPlainCopy)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("HitPathsBridgeForm", BM_HitPathsBridgeForm)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
