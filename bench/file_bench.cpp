// read_file and write_file_atomic through the dispatcher on 8 MiB files, JSON request and reply
// included. Baselines in the same run: for UTF-8 a plain copy of the file's bytes into a JSON
// reply, and the parsed request's text written and synced; for GBK the iconv tool on the same
// data, and iconv(3) in this process with the same JSON work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "bench_support.hpp"
#include "headless_shell.hpp"
#include "commands/command_table.hpp"
#include "lib/core/command_entry.hpp"
#include "lib/paths/path_auth.hpp"

using namespace tovrin;
using tovrin::bench::call;
using tovrin::bench::request;
using tovrin::bench::run_tool;

namespace {

constexpr std::size_t kEightMiB = 8u << 20;

// A file that can't be opened gives an empty string, not an exception.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is closed on return, so the bytes are with the kernel but not yet forced to disk; the
// write baselines call sync_file next for that.
void spit(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Converts the whole input in one iconv call, so the output buffer must hold the result from the
// start; invalid input or too little room throws.
std::string iconv_convert(std::string_view in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // Twice the input is ample here: a Chinese character grows from 2 bytes in GBK to 3 in UTF-8. A
  // 97-byte GBK line gets 210 bytes of room and uses 145, and the resize below cuts the 65 left
  // over.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv failed");
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

// The benchmark's files: an 8 MiB UTF-8 Markdown file and an 8 MiB GBK text, in a private folder.
struct Corpus {
  std::string dir, utf8_path, gbk_path, utf8_text, gbk_text;  // the texts in UTF-8

  Corpus() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    // mkdtemp writes the final name over the Xs in place, so it needs a writable string.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    utf8_path = dir + "/notes.md";
    gbk_path = dir + "/gbk.txt";
    const std::string mixed =
        "## 第 3 节：编码与回写\n\n在保存文件时，编辑器必须保持原有的编码。This paragraph mixes English "
        "and 中文 text, `code spans`, and a [link](./other.md) so that it looks like a real note.\n\n"
        "- 列表项一：检查字节顺序标记\n- 列表项二：检查 8 MiB 的上限\n\n";
    while (utf8_text.size() + mixed.size() <= kEightMiB) utf8_text += mixed;
    const std::string chinese =
        "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡。\n";
    // One line is converted and then repeated, so both texts grow in step: 86,480 lines make
    // 8,388,560 bytes of GBK, as many as fit in 8 MiB, and 12,539,600 bytes of UTF-8.
    std::string gbk_line = iconv_convert(chinese, "UTF-8", "GBK");
    std::string gbk;
    while (gbk.size() + gbk_line.size() <= kEightMiB) {
      gbk += gbk_line;
      gbk_text += chinese;
    }
    spit(utf8_path, utf8_text);
    spit(gbk_path, gbk);
  }
  ~Corpus() {
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, which in a destructor would end
    // the program.
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on first use and shared by the benchmarks; it lives until exit, when its destructor
// removes the folder along with the files they wrote into it.
const Corpus& corpus() {
  static const Corpus c;
  return c;
}



void read_file(benchmark::State& state, bool gbk, const char* baseline) {
  state.SetLabel(std::string("vs:") + baseline);
  const std::string* path = gbk ? &corpus().gbk_path : &corpus().utf8_path;
  HeadlessShell shell;
  App app(shell);
  // The corpus folder joins the app's allowed roots once, ahead of the first call and outside the
  // timed loop.
  allow_root(app.state.allowed_roots, corpus().dir);
  const std::string text = request("read_file", {{"path", *path}});
  for (auto _ : state) benchmark::DoNotOptimize(call(app, shell, text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(*path)));
}

// The file's bytes copied into a JSON reply as they are (valid UTF-8 needs no conversion).
void copy_into_reply(benchmark::State& state) {
  for (auto _ : state) {
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["value"] = Json{{"content", slurp(corpus().utf8_path)}};
    benchmark::DoNotOptimize(envelope.dump());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEightMiB));
}


void iconv_tool_read(benchmark::State& state) {
  // Each round pays for starting the process as well; the converted text goes to /dev/null, so no
  // reply is built.
  for (auto _ : state) run_tool({"iconv", "-f", "GBK", "-t", "UTF-8", corpus().gbk_path.c_str()}, "/dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEightMiB));
}

void iconv_into_reply(benchmark::State& state) {
  for (auto _ : state) {
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["value"] = Json{{"content", iconv_convert(slurp(corpus().gbk_path), "GBK", "UTF-8")}};
    benchmark::DoNotOptimize(envelope.dump());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEightMiB));
}

void write_file_atomic(benchmark::State& state, bool gbk, const char* baseline) {
  state.SetLabel(std::string("vs:") + baseline);
  // Both texts are UTF-8 in the request, so the GBK case sends about 12.5 MB of content.
  const std::string* text = gbk ? &corpus().gbk_text : &corpus().utf8_text;
  const char* encoding = gbk ? "GBK" : "utf-8";
  HeadlessShell shell;
  App app(shell);
  allow_root(app.state.allowed_roots, corpus().dir);
  const std::string out = corpus().dir + "/written-" + encoding + ".txt";
  const std::string req =
      request("write_file_atomic", {{"path", out}, {"content", *text}, {"keepBom", false}, {"encoding", encoding}});
  for (auto _ : state) benchmark::DoNotOptimize(call(app, shell, req));
  // The size is taken from the file after the loop, so the rate counts bytes as written, not as
  // sent.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(out)));
}

void sync_file(const std::string& path) {
  // fsync acts on the file, not on one descriptor's writes, so a fresh read-only descriptor also
  // flushes what spit or the iconv process wrote.
  int fd = ::open(path.c_str(), O_RDONLY);
  ::fsync(fd);
  ::close(fd);
}

// Gives the in-process write baselines the same JSON to parse. They take only args.content from it
// and write to files of their own, so base.txt is not created.
std::string write_request(bool gbk) {
  const std::string& text = gbk ? corpus().gbk_text : corpus().utf8_text;
  return request("write_file_atomic",
                 {{"path", corpus().dir + "/base.txt"}, {"content", text}, {"keepBom", false}, {"encoding", gbk ? "GBK" : "utf-8"}});
}

// The same request parsed, its text written as it is, then synced.
void plain_write(benchmark::State& state) {
  const std::string req = write_request(false);
  const std::string out = corpus().dir + "/plain.txt";
  for (auto _ : state) {
    Json parsed = Json::parse(req);
    // get_ref hands spit the string inside the parsed tree, without another copy of about 8 MiB.
    spit(out, parsed["args"]["content"].get_ref<const std::string&>());
    sync_file(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().utf8_text.size()));
}

// The iconv tool turning the UTF-8 text into a GBK file, then synced.
void iconv_tool_write(benchmark::State& state) {
  const std::string in = corpus().dir + "/gbk-as-utf8.txt";
  const std::string out = corpus().dir + "/iconv-out.txt";
  // The tool reads its input from a file, so the text is laid down once before the timing starts.
  spit(in, corpus().gbk_text);
  for (auto _ : state) {
    run_tool({"iconv", "-f", "UTF-8", "-t", "GBK", in.c_str()}, out.c_str());
    sync_file(out);
  }
  // Counts the GBK output, not the larger UTF-8 input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(out)));
}

// The same request parsed, its text converted by iconv(3) and written, then synced.
void iconv_write(benchmark::State& state) {
  const std::string req = write_request(true);
  const std::string out = corpus().dir + "/iconv-in-process.txt";
  for (auto _ : state) {
    Json parsed = Json::parse(req);
    // The converted text is a temporary that lives until spit returns, so the view passed to it
    // stays valid.
    spit(out, iconv_convert(parsed["args"]["content"].get_ref<const std::string&>(), "UTF-8", "GBK"));
    sync_file(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(out)));
}

}  // namespace

BENCHMARK(copy_into_reply)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, utf8_8MiB, false, "copy_into_reply")->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_tool_read)->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_into_reply)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gbk_8MiB, true, "iconv_tool_read")->Unit(benchmark::kMillisecond);
// The same work as gbk_8MiB, registered again because a label names a single baseline.
BENCHMARK_CAPTURE(read_file, gbk_8MiB_vs_in_process, true, "iconv_into_reply")->Unit(benchmark::kMillisecond);
BENCHMARK(plain_write)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_file_atomic, utf8_8MiB, false, "plain_write")->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_tool_write)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_file_atomic, gbk_8MiB, true, "iconv_tool_write")->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_write)->Unit(benchmark::kMillisecond);
// The GBK write once more, now set against a conversion that has no process to start.
BENCHMARK_CAPTURE(write_file_atomic, gbk_8MiB_vs_in_process, true, "iconv_write")->Unit(benchmark::kMillisecond);
