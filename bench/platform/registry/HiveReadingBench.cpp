#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "common/FileDescriptor.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

// What the start's reads of the machine hive cost. The parse of a hive of each shape, per value or
// key it holds, at sizes up to the largest hive keystead reads (16 MiB): many values in one key, keys
// 511 levels deep (as exports write them, each section line naming its whole path), keys beside one
// another under one key, and sections that each name a path of their own 511 levels deep (the most
// keys a byte of a hive can make). "per_item" is the CPU time per value or key: a parse in time
// linear in its size gives the same figure at every size. Values whose names were chosen to share
// one slot of the value index, beside as many random names. Then the start's first read of a 16 MiB hive
// (the three calls that read the installation folder, which parse it once), and the same read again
// while the file stays the same, beside what reading and comparing the file's bytes costs. Each runs
// five times over; the aggregates give the mean, median, worst and best, wall beside CPU time.

namespace {

using winreg_compat::RegistryHive;

constexpr std::size_t MiB = std::size_t(1) << 20;
const std::string Header = "Windows Registry Editor Version 5.00\n";
const std::string Product = "SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0";

std::string installationKey(const std::string& folder)
{
    return "\n[HKEY_LOCAL_MACHINE\\" + Product + "]\n\"InstallationDirectory\"=\"" + folder + "\"\n";
}

std::string manyValues(int count)
{
    std::string text = Header + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
    for (int n = 0; n < count; ++n) {
        text += "\"Value " + std::to_string(n) + "\"=dword:00000001\n";
    }
    return text;
}

enum class Shape
{
    // Keys 511 levels below the root, beside one another at the bottom.
    Deep,
    // Keys beside one another under one key.
    Wide,
    // Each section a path of its own, 511 levels deep.
    SeparatePaths,
};

// A hive of at most `size` bytes of that shape, with the installation folder; `keys` the keys made.
std::string hiveOf(Shape shape, std::size_t size, std::size_t& keys, const std::string& folder = "/opt/keystead")
{
    std::string text = Header + installationKey(folder);
    std::string levels;
    for (int level = 0; level < 509; ++level) {
        levels += "\\k";
    }
    keys = 0;
    for (std::size_t n = 0;; ++n) {
        std::string section;
        switch (shape) {
        case Shape::Deep:
            section = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE" + levels + "\\n" + std::to_string(n) + "]\n";
            break;
        case Shape::Wide:
            section = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keys\\n" + std::to_string(n) + "]\n";
            break;
        case Shape::SeparatePaths:
            section = "\n[HKEY_LOCAL_MACHINE\\n" + std::to_string(n) + levels + "\\k]\n";
            break;
        }
        section += "\"V\"=dword:00000001\n";
        if (text.size() + section.size() > size) {
            return text;
        }
        text += section;
        keys += shape == Shape::SeparatePaths ? 511 : 1;
    }
}

void parse(benchmark::State& state, const std::string& text, std::size_t items)
{
    // Every parse is kept until the runs end, as the start keeps its parse: each is made in memory
    // the process has not used before, as the start's is, whatever the size, and none is freed while
    // the clock runs.
    std::vector<RegistryHive> kept;
    for (auto _ : state) {
        std::vector<RegistryHive::Problem> problems;
        kept.push_back(RegistryHive::parse("HKEY_LOCAL_MACHINE", text, problems));
        if (!problems.empty()) {
            state.SkipWithError("the hive has problems");
        }
    }
    // Freed after the clock stopped.
    kept.clear();
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["items"] = static_cast<double>(items);
    state.counters["per_item"] = benchmark::Counter(static_cast<double>(items),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_ParseValuesInOneKey(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    parse(state, manyValues(count), static_cast<std::size_t>(count));
}
BENCHMARK(BM_ParseValuesInOneKey)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)
    ->Apply(withSpread);

void parseShape(benchmark::State& state, Shape shape)
{
    std::size_t keys = 0;
    const std::string text = hiveOf(shape, static_cast<std::size_t>(state.range(0)) * MiB, keys);
    parse(state, text, keys);
}

void BM_ParseDeepKeys(benchmark::State& state)
{
    parseShape(state, Shape::Deep);
}
BENCHMARK(BM_ParseDeepKeys)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Apply(withSpread);

void BM_ParseWideKeys(benchmark::State& state)
{
    parseShape(state, Shape::Wide);
}
BENCHMARK(BM_ParseWideKeys)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Apply(withSpread);

void BM_ParseSeparatePaths(benchmark::State& state)
{
    parseShape(state, Shape::SeparatePaths);
}
BENCHMARK(BM_ParseSeparatePaths)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Apply(withSpread);

// Value names of one length, chosen at random or aimed at one slot of a key's value index.
constexpr int NamedValues = 20000;
constexpr std::size_t NameLength = 9;
const char NameCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t NameCharacterCount = sizeof NameCharacters - 1;

// The hash the value index took its slots from before it was keyed, which anyone could compute:
// FNV-1a over the folded characters (two bytes each), spread by MurmurHash3's finaliser. Upper-case
// letters and digits fold to themselves and have no high byte.
std::uint64_t unkeyedStep(std::uint64_t hash, char c)
{
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash * 0x100000001b3u;
}

std::uint64_t unkeyedFinish(std::uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53u;
    hash ^= hash >> 33;
    return hash;
}

// `count` names "C<8 characters>" whose unkeyed hash ends in 16 zero bits, starting with `first`:
// all on slot 0 of the 65,536 slots an index of 20,000 values has, and of every smaller table on the
// way there. Found by trying names in turn; the hash of each name's first characters is kept, so a
// try costs the last character's step and the finaliser.
std::vector<std::string> collidingNames(char first, std::size_t count)
{
    std::vector<std::string> names;
    std::string name(NameLength, NameCharacters[0]);
    name[0] = 'C';
    name[1] = first;
    std::size_t digits[NameLength] = {};
    // hashes[i]: the hash of the name's first i characters.
    std::uint64_t hashes[NameLength + 1];
    hashes[0] = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < NameLength; ++i) {
        hashes[i + 1] = unkeyedStep(hashes[i], name[i]);
    }
    while (names.size() < count) {
        if ((unkeyedFinish(hashes[NameLength]) & 0xFFFF) == 0) {
            names.push_back(name);
        }
        // The next name, the last character fastest; the first two stay.
        std::size_t at = NameLength - 1;
        while (at > 2 && digits[at] == NameCharacterCount - 1) {
            digits[at] = 0;
            name[at] = NameCharacters[0];
            --at;
        }
        ++digits[at];
        name[at] = NameCharacters[digits[at]];
        for (std::size_t i = at; i < NameLength; ++i) {
            hashes[i + 1] = unkeyedStep(hashes[i], name[i]);
        }
    }
    return names;
}

// The colliding names, found on up to four threads (a few seconds), each trying names of its own.
const std::vector<std::string>& collidingNames()
{
    static const std::vector<std::string> names = [] {
        const std::size_t threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::vector<std::vector<std::string>> found(threads);
        std::vector<std::thread> searches;
        for (std::size_t t = 0; t < threads; ++t) {
            searches.emplace_back([&found, t, threads] {
                found[t] = collidingNames(NameCharacters[t], (NamedValues + threads - 1) / threads);
            });
        }
        std::vector<std::string> all;
        for (std::size_t t = 0; t < threads; ++t) {
            searches[t].join();
            all.insert(all.end(), found[t].begin(), found[t].end());
        }
        all.resize(NamedValues);
        return all;
    }();
    return names;
}

// As many names of the same length, "R<8 characters>" drawn at random (with a fixed seed).
std::vector<std::string> randomNames()
{
    std::mt19937 draw(77);
    std::uniform_int_distribution<std::size_t> character(0, NameCharacterCount - 1);
    std::set<std::string> names;
    while (names.size() < NamedValues) {
        std::string name(NameLength, 'R');
        for (std::size_t i = 1; i < NameLength; ++i) {
            name[i] = NameCharacters[character(draw)];
        }
        names.insert(name);
    }
    return {names.begin(), names.end()};
}

// 20,000 values in one key whose names are random (colliding: 0) or were chosen against the
// unkeyed hash (colliding: 1).
void BM_ParseNamedValuesInOneKey(benchmark::State& state)
{
    const std::vector<std::string> names = state.range(0) == 0 ? randomNames() : collidingNames();
    std::string text = Header + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Named]\n";
    for (const std::string& name : names) {
        text += "\"" + name + "\"=dword:00000001\n";
    }
    parse(state, text, names.size());
}
BENCHMARK(BM_ParseNamedValuesInOneKey)->ArgName("colliding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Apply(withSpread);

// The machine hive in a folder of its own, named by KEYSTEAD_REGISTRY_DIR while it lives.
class MachineHive
{
public:
    MachineHive()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/keystead-bench-XXXXXX";
        m_folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        ::setenv("KEYSTEAD_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    ~MachineHive()
    {
        ::unlink(file().c_str());
        ::rmdir(m_folder.c_str());
        ::unsetenv("KEYSTEAD_REGISTRY_DIR");
    }
    MachineHive(const MachineHive&) = delete;
    MachineHive& operator=(const MachineHive&) = delete;

    bool ok() const { return !m_folder.empty(); }
    std::string file() const { return m_folder + "/HKEY_LOCAL_MACHINE.reg"; }
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary | std::ios::trunc) << text; }

private:
    std::string m_folder;
};

// The start's read of the installation folder: the key's open and two queries of the value.
bool readInstallationFolder(const std::string& expected)
{
    std::string folder;
    return Registry::readString(Registry::Root::LocalMachine, Product, "InstallationDirectory", folder) &&
           folder == expected;
}

// The first read of a 16 MiB hive of each shape: its file alternates between two contents, so that
// each read parses it.
void BM_StartReadsTheHive(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    MachineHive hive;
    std::size_t keys = 0;
    const std::string texts[] = {hiveOf(shape, 16 * MiB, keys, "/opt/a"), hiveOf(shape, 16 * MiB, keys, "/opt/b")};
    const std::string folders[] = {"/opt/a", "/opt/b"};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        turn = 1 - turn;
        hive.write(texts[turn]);
        state.ResumeTiming();
        if (!readInstallationFolder(folders[turn])) {
            state.SkipWithError("the installation folder was not read");
        }
    }
    state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_StartReadsTheHive)
    ->ArgName("shape")
    ->Arg(static_cast<int>(Shape::Deep))
    ->Arg(static_cast<int>(Shape::Wide))
    ->Arg(static_cast<int>(Shape::SeparatePaths))
    ->Unit(benchmark::kMillisecond)
    ->Apply(withSpread);

// The same read again, the file unchanged (16 MiB, 268,000 keys beside one another).
void BM_StartReadsTheUnchangedHiveAgain(benchmark::State& state)
{
    MachineHive hive;
    std::size_t keys = 0;
    hive.write(hiveOf(Shape::Wide, 16 * MiB, keys));
    readInstallationFolder("/opt/keystead");
    for (auto _ : state) {
        if (!readInstallationFolder("/opt/keystead")) {
            state.SkipWithError("the installation folder was not read");
        }
    }
    state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_StartReadsTheUnchangedHiveAgain)->Unit(benchmark::kMillisecond)->Apply(withSpread);

// What the read above cannot do without: reading the file's bytes and comparing them with the bytes
// read before, three times (one for each call).
void BM_ReadAndCompareTheBytesThreeTimes(benchmark::State& state)
{
    MachineHive hive;
    std::size_t keys = 0;
    const std::string text = hiveOf(Shape::Wide, 16 * MiB, keys);
    hive.write(text);
    char buffer[16384];
    for (auto _ : state) {
        for (int call = 0; call < 3; ++call) {
            FileDescriptor file(::open(hive.file().c_str(), O_RDONLY | O_CLOEXEC));
            std::size_t offset = 0;
            ssize_t n = 0;
            bool same = true;
            while ((n = ::read(file.get(), buffer, sizeof buffer)) > 0) {
                same = same && std::memcmp(buffer, text.data() + offset, static_cast<std::size_t>(n)) == 0;
                offset += static_cast<std::size_t>(n);
            }
            benchmark::DoNotOptimize(same);
        }
    }
}
BENCHMARK(BM_ReadAndCompareTheBytesThreeTimes)->Unit(benchmark::kMillisecond)->Apply(withSpread);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    runRegisteredBenchmarks(&argc, argv);
    return 0;
}
