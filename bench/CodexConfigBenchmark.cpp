// The Codex file's three uses on the card's worker (the summary, Apply and
// Remove) on files as large as the read limit allows, shaped to cost the most
// per byte: headers of 80 parts (Codex's limit) that share no table, dotted
// keys of 80 parts, short lines, and one long array of integers. Shaped for
// the most look-ups: a header [mcp_servers.<n>] on every line (a file Codex
// refuses: no entry has a command), short-named servers each with a command
// (a file Codex loads), our entry's keys after a header on every line of the
// first half, and the older name's table with a table below it on every line
// (each header renamed by Apply), and our entry and the older name's with
// half the file of keys each (every key of one looked up among the other's
// by Apply). Shaped for a long path under many keys: one table whose name
// is 32 KiB long with 12,000 keys, and one whose name is 500 KiB long with
// keys up to the limit (some 58,000). The counter peak_MB is the process's
// peak resident size so far: run one case at a time (--benchmark_filter) to
// read the peak of that case alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <optional>
#include <string>

#include "CodexConfigService.h"
#include "CodexConfigText.h"
#include "TomlBounds.h"

using namespace dorvane;

namespace {

const std::string kEntry = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";

// Lines from `line(i)` until the next would pass the read limit, after our
// entry (which Remove then takes out).
template <class Line>
std::string upToTheLimit(Line line) {
    std::string text = kEntry;
    for (std::size_t i = 0;; ++i) {
        const std::string next = line(i);
        if (text.size() + next.size() > toml_bounds::kMaxBytes) return text;
        text += next;
    }
}

// "<open>k<i>" and `parts` - 1 more parts of "a", then `close`.
std::string keyLine(const char* open, std::size_t i, std::size_t parts, const char* close) {
    std::string line(open);
    line += 'k';
    line += std::to_string(i);
    for (std::size_t part = 1; part < parts; ++part) line += ".a";
    line += close;
    return line;
}

// `i` in base 36, lower-case letters and digits: three characters up to
// 46,655.
std::string shortName(std::size_t i) {
    std::string name;
    do {
        name.insert(name.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36]);
        i /= 36;
    } while (i > 0);
    return name;
}

// Our entry, a table whose name is `nameBytes` long, then `keys` keys (or
// keys up to the read limit when none) named "k<number(i)>".
template <class Number>
std::string longNamedTable(std::size_t nameBytes, std::optional<std::size_t> keys, Number number) {
    std::string text = kEntry + "[" + std::string(nameBytes, 'n') + "]\n";
    for (std::size_t i = 0; !keys || i < *keys; ++i) {
        std::string next = "k";
        next += number(i);
        next += " = 1\n";
        if (text.size() + next.size() > toml_bounds::kMaxBytes) break;
        text += next;
    }
    return text;
}

std::string file(int shape) {
    switch (shape) {
    case 0: return upToTheLimit([](std::size_t i) { return keyLine("[", i, 80, "]\n"); });
    case 1: return upToTheLimit([](std::size_t i) { return keyLine("", i, 80, " = 1\n"); });
    case 2: return upToTheLimit([](std::size_t i) { return keyLine("", i, 1, " = 1\n"); });
    case 3: {
        std::string text = kEntry + "x = [";
        while (text.size() + 4 < toml_bounds::kMaxBytes) text += "1, ";
        return text + "1]\n";
    }
    case 4: return upToTheLimit([](std::size_t i) { return "[mcp_servers." + std::to_string(i) + "]\n"; });
    case 5: return upToTheLimit([](std::size_t i) {
        return "[mcp_servers." + shortName(i) + "]\ncommand = \"c\"\n";
    });
    case 6: {
        std::string text;
        for (std::size_t i = 0; text.size() < toml_bounds::kMaxBytes / 2; ++i) text += keyLine("[", i, 1, "]\n");
        text += kEntry;
        for (std::size_t i = 0;; ++i) {
            const std::string next = keyLine("", i, 1, " = 1\n");
            if (text.size() + next.size() > toml_bounds::kMaxBytes) return text;
            text += next;
        }
    }
    case 7: {
        std::string text = "[mcp_servers.dorvane_files]\ncommand = \"/s\"\n";
        for (std::size_t i = 0;; ++i) {
            const std::string next = "[mcp_servers.dorvane_files.t" + std::to_string(i) + "]\n";
            if (text.size() + next.size() > toml_bounds::kMaxBytes) return text;
            text += next;
        }
    }
    case 9: return longNamedTable(32 << 10, 12000, [](std::size_t i) { return std::to_string(i); });
    case 10: return longNamedTable(500 << 10, std::nullopt, shortName);
    default: {
        std::string text = kEntry;
        for (std::size_t i = 0; text.size() < toml_bounds::kMaxBytes / 2; ++i) text += keyLine("", i, 1, " = 1\n");
        text += "[mcp_servers.dorvane_files]\ncommand = \"/o\"\n";
        for (std::size_t i = 0;; ++i) {
            const std::string next = keyLine("j", i, 1, " = 1\n");
            if (text.size() + next.size() > toml_bounds::kMaxBytes) return text;
            text += next;
        }
    }
    }
}

const char* const kShapes[] = {"headers of 80 parts", "dotted keys of 80 parts", "short lines",
                               "an array of integers", "server headers", "servers with a command",
                               "our keys after headers", "the older name's tables",
                               "keys under both names", "a 32 KiB table name, 12,000 keys",
                               "a 500 KiB table name, keys to the limit"};

void setCounters(benchmark::State& state) {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(kShapes[state.range(0)]);
}

void BM_CodexSummary(benchmark::State& state) {
    const std::string text = file(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CodexConfigService::launchSummary(text));
    setCounters(state);
}

void BM_CodexApply(benchmark::State& state) {
    const std::string text = file(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CodexConfigText::upsertServerEntry(text, "/opt/srv"));
    setCounters(state);
}

void BM_CodexRemove(benchmark::State& state) {
    const std::string text = file(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CodexConfigText::removeServerEntries(text));
    setCounters(state);
}

}  // namespace

BENCHMARK(BM_CodexSummary)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodexApply)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodexRemove)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
