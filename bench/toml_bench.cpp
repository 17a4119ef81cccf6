// Throughput of the TOML reader against toml++ on the same generated document.
//   toml_bench [benchmark flags]      runs the benchmarks; MB=.../s is the throughput
//                                     in 10^6 bytes a second
//   toml_bench --write-document=PATH  writes the document and exits
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

// Both macros must stand before the toml++ include, which reads them while it is being compiled.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "document_generator.hpp"
#include "quillpost/config.hpp"
#include "quillpost/toml/parser.hpp"

namespace {

constexpr std::size_t document_bytes = 5'000'000;
constexpr std::uint64_t document_seed = 20240601;

// The text is built on the first call and kept until exit. Each benchmark calls this before its
// timed loop, so generation is not measured and all of them read the same bytes.
const std::string& document() {
  static const std::string text =
      quillpost::bench::generate_document(document_bytes, document_seed);
  return text;
}

// Call this after the loop, when the iteration count is final. The counter takes the megabytes of
// one iteration; the library multiplies by the iterations and divides by the time, so 5 MB over
// 100 iterations in 2 seconds shows as 250.
void report_throughput(benchmark::State& state) {
  const auto bytes = static_cast<double>(document().size());
  state.counters["MB"] =
      benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(document().size()));
}

void quillpost_reader(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The result lives inside the loop body, so the time to destroy it is measured too, as it is
    // for the toml++ result below.
    auto parsed = quillpost::toml::parse_document(text);
    if (!parsed) {
      // The library requires leaving the loop after an error is reported; returning also leaves
      // out the throughput of a failed run.
      state.SkipWithError(parsed.error().message.c_str());
      return;
    }
    // Keeps the optimizer from dropping a parse whose result is otherwise unused.
    benchmark::DoNotOptimize(parsed);
  }
  report_throughput(state);
}

void tomlplusplus_reader(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    try {
      auto parsed = toml::parse(std::string_view(text));
      benchmark::DoNotOptimize(parsed);
    } catch (const toml::parse_error& failure) {
      // The description is a string view with no promise of a closing zero, so it is copied before
      // being passed as a C string.
      state.SkipWithError(std::string(failure.description()).c_str());
      return;
    }
  }
  report_throughput(state);
}

// The reader plus the walk of every table and the three record reads, as the
// configuration is loaded.
void quillpost_parse_config(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto config = quillpost::parse_config(text);
    if (!config) {
      state.SkipWithError(config.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(config);
  }
  report_throughput(state);
}

BENCHMARK(quillpost_reader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(tomlplusplus_reader)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(quillpost_parse_config)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view write_flag = "--write-document=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Looked for before the benchmark library sees the arguments, since the flag is not one of its
    // own and would be rejected as unrecognized.
    if (arg.starts_with(write_flag)) {
      // Binary mode keeps line ends as generated on platforms that would translate them.
      std::ofstream out{std::string(arg.substr(write_flag.size())), std::ios::binary};
      out << document();
      return out ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
