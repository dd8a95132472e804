// The fuzz gate's driver, linked with a fuzz target's LLVMFuzzerTestOneInput
// in place of libFuzzer. It runs every file of the corpora given, then a
// fixed number of inputs made from them by mutations drawn from a seeded
// generator: bit flips, interesting bytes, ranges erased, inserted or
// duplicated, dictionary tokens, digits changed, lines copied, splices of
// two seeds. What it runs depends only on the corpus, the dictionary and
// the numbers given, never on coverage, addresses, time, cores or paths, so
// the same committed files give the same verdict everywhere. It prints a
// digest of every input it ran, so that two runs can be compared.
//
// Usage: TARGET [--runs N] [--seed S] [--input K | --from K] [--dict FILE]
//               [--max-len BYTES] [--timeout SECONDS] [--rss-limit-mb MB]
//               [--artifacts DIR] CORPUS_DIR_OR_FILE...
// --input K makes and runs only input K, --from K inputs K to N, to look on
// past a finding (the corpus files are read, not run); a file operand alone
// runs that file, as a reproduction does.
// Defaults: no made inputs, seed 1, 8192 bytes, no timeout, 2048 MB, the
// current directory.
// On a finding it writes the input to the artifacts directory, prints the
// target, the input's number and the command that runs it again, and exits
// 1; a mistake in the arguments exits 2.
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "random.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::string;

struct Seed {
  std::string path;
  Bytes bytes;
};

// What a finding reports; set before each input runs, read by the handlers.
struct Current {
  const char* target = "";
  const char* artifacts = ".";
  const char* command = "";  // the target's path and its options
  const char* remake = "";   // the gate's command without --runs, before --input
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  unsigned long number = 0;  // 0: a corpus file
  const char* corpus_file = "";
  unsigned timeout = 0;
  unsigned long rss_limit_mb = 2048;
};
Current g_current;

// Async-signal-safe output: the handlers run after a crash or an alarm.
void Put(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void PutNumber(unsigned long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Put(at);
}

// Writes the input that failed, says which it was and how to run it again,
// and ends the process.
[[noreturn]] void ReportFinding(const char* what) {
  static volatile sig_atomic_t reported = 0;
  if (reported != 0) _exit(1);
  reported = 1;
  // A corpus file is its own copy; a made input is written out.
  char made[4096];
  const char* path = g_current.corpus_file;
  bool written = g_current.number == 0;
  if (!written) {
    int n = std::snprintf(made, sizeof made, "%s/%s-input-%lu", g_current.artifacts,
                          g_current.target, g_current.number);
    path = made;
    int fd = n > 0 && static_cast<std::size_t>(n) < sizeof made
                 ? open(made, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                 : -1;
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < g_current.size) {
        ssize_t w = write(fd, g_current.data + done, g_current.size - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
      }
      written = done == g_current.size;
      written = close(fd) == 0 && written;
    }
  }
  Put("gate: FINDING in ");
  Put(g_current.target);
  Put(": ");
  Put(what);
  if (g_current.number != 0) {
    Put(", input ");
    PutNumber(g_current.number);
  } else {
    Put(", corpus file ");
    Put(g_current.corpus_file);
  }
  Put(" (");
  PutNumber(g_current.size);
  Put(" bytes)\n");
  if (written) {
    Put("gate: the input is ");
    Put(path);
    Put("\ngate: run it again with: ");
    Put(g_current.command);
    Put(" ");
    Put(path);
    Put("\n");
    if (g_current.number != 0) {
      Put("gate: or make it again with: ");
      Put(g_current.remake);
      Put(" --input ");
      PutNumber(g_current.number);
      Put("\n");
    }
  } else {
    Put("gate: the input could not be written to ");
    Put(path);
    Put("\n");
  }
  _exit(1);
}

void OnSanitizerDeath() {
  ReportFinding("a sanitizer report (above)");
}

void OnSignal(int number) {
  if (number == SIGALRM) {
    Put("gate: an input ran longer than ");
    PutNumber(g_current.timeout);
    Put(" seconds\n");
    ReportFinding("a timeout");
  }
  ReportFinding(number == SIGABRT ? "an abort" : "a fatal signal");
}

void Run(const Bytes& input) {
  // A buffer of the input's own size, so that a read past its end is caught.
  std::vector<std::uint8_t> copy(input.begin(), input.end());
  g_current.data = copy.data();
  g_current.size = copy.size();
  if (g_current.timeout != 0) alarm(g_current.timeout);
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
  if (g_current.timeout != 0) alarm(0);
  // The peak only grows: the first input past the limit is the one reported.
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) == 0 &&
      static_cast<unsigned long>(usage.ru_maxrss) / 1024 > g_current.rss_limit_mb) {
    Put("gate: the process grew past ");
    PutNumber(g_current.rss_limit_mb);
    Put(" MB\n");
    ReportFinding("too much memory");
  }
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "gate: %s\n", why);
  std::fprintf(stderr,
               "usage: TARGET [--runs N] [--seed S] [--input K | --from K] [--dict FILE]\n"
               "              [--max-len BYTES]"
               " [--timeout SECONDS] [--rss-limit-mb MB] [--artifacts DIR]\n"
               "              CORPUS_DIR_OR_FILE...\n");
  std::exit(2);
}

bool ReadFile(const std::string& path, Bytes* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory's regular files in byte order of their names (readdir's order
// differs between file systems), or the file itself.
void AddSeeds(const std::string& operand, std::vector<Seed>* seeds) {
  struct stat st;
  if (stat(operand.c_str(), &st) != 0) Usage(("cannot read " + operand).c_str());
  std::vector<std::string> paths;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(operand.c_str());
    if (dir == nullptr) Usage(("cannot read the directory " + operand).c_str());
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = operand + "/" + name;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(path);
    }
  } else {
    paths.push_back(operand);
  }
  for (const std::string& path : paths) {
    Seed seed{path, {}};
    if (!ReadFile(path, &seed.bytes)) Usage(("cannot read " + path).c_str());
    seeds->push_back(std::move(seed));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A dictionary as libFuzzer reads one: per line an optional name, then a
// token in double quotes with \\, \" and \xHH escapes; # begins a comment.
std::vector<Bytes> ReadDictionary(const std::string& path) {
  Bytes text;
  if (!ReadFile(path, &text)) Usage(("cannot read the dictionary " + path).c_str());
  std::vector<Bytes> tokens;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::size_t open = line.find('"');
    std::size_t close = line.find_last_of('"');
    const std::string where = path + ":" + std::to_string(number);
    if (open == std::string::npos || close == open) Usage((where + ": no quoted token").c_str());
    Bytes token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\') {
        token += line[i];
      } else if (i + 1 < close && (line[i + 1] == '\\' || line[i + 1] == '"')) {
        token += line[++i];
      } else if (i + 3 < close && line[i + 1] == 'x' && HexDigit(line[i + 2]) >= 0 &&
                 HexDigit(line[i + 3]) >= 0) {
        token += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
        i += 3;
      } else {
        Usage((where + ": a bad escape").c_str());
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

unsigned long Number(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(text, &end, 10);
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0)
    Usage((std::string(option) + " takes a number").c_str());
  return value;
}

// The generator of input K: its own stream, so that one input can be made
// again without the others (the finaliser of splitmix64 spreads the bits).
std::uint32_t StreamSeed(std::uint64_t seed, std::uint64_t input) {
  std::uint64_t z = seed * 0x9E3779B97F4A7C15u + input;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<std::uint32_t>(z ^ (z >> 32));
}

class Mutator {
 public:
  Mutator(const std::vector<Seed>& seeds, const std::vector<Bytes>& dictionary, std::size_t max_len)
      : seeds_(seeds), dictionary_(dictionary), max_len_(max_len) {}

  Bytes Make(std::uint64_t seed, std::uint64_t input) const {
    listings_test::Random rng(StreamSeed(seed, input));
    Bytes bytes = seeds_.empty() ? Bytes() : seeds_[rng.Below(Count(seeds_))].bytes;
    if (bytes.size() > max_len_) bytes.resize(max_len_);
    const unsigned steps = 1 + rng.Below(5);
    for (unsigned i = 0; i < steps; ++i) {
      Mutate(rng, &bytes);
      if (bytes.size() > max_len_) bytes.resize(max_len_);
    }
    return bytes;
  }

 private:
  template <typename T>
  static std::uint32_t Count(const std::vector<T>& v) {
    return static_cast<std::uint32_t>(v.size());
  }
  static std::uint32_t Below(listings_test::Random& rng, std::size_t n) {
    return n == 0 ? 0 : rng.Below(static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 31)));
  }
  // A range's length: mostly short, sometimes long.
  static std::size_t Length(listings_test::Random& rng, std::size_t most) {
    if (most == 0) return 0;
    std::size_t cap = rng.OneIn(4) ? most : std::min<std::size_t>(most, 8);
    return 1 + Below(rng, cap);
  }

  void Mutate(listings_test::Random& rng, Bytes* bytes) const {
    static const unsigned char kInteresting[] = {
        0x00, 0x01, 0x7F, 0x80, 0x81, 0x85, 0x9B, 0xA0, 0xC0, 0xC3, 0xE2, 0xEF, 0xBB, 0xBF, 0xFE,
        0xFF, '\t', '\n', '\r', ' ',  ',',  ';',  '"',  '\'', '/',  '.',  ':',  '-',  '0',  '9'};
    const std::size_t size = bytes->size();
    switch (rng.Below(size == 0 ? 3 : 11)) {
      case 0:  // a dictionary token inserted
        if (!dictionary_.empty()) {
          bytes->insert(Below(rng, size + 1), dictionary_[Below(rng, dictionary_.size())]);
          break;
        }
        [[fallthrough]];
      case 1: {  // bytes inserted: random ones or one repeated
        const std::size_t at = Below(rng, size + 1), n = Length(rng, 64);
        Bytes piece(n, static_cast<char>(rng.Next()));
        if (rng.OneIn(2))
          for (char& c : piece) c = static_cast<char>(rng.Next());
        bytes->insert(at, piece);
        break;
      }
      case 2:  // a splice: this input's start, another seed's end
        if (!seeds_.empty()) {
          const Bytes& other = seeds_[Below(rng, seeds_.size())].bytes;
          bytes->resize(Below(rng, size + 1));
          bytes->append(other, Below(rng, other.size() + 1), Bytes::npos);
        }
        break;
      case 3:  // a bit flipped
        (*bytes)[Below(rng, size)] ^= static_cast<char>(1u << rng.Below(8));
        break;
      case 4:  // an interesting byte
        (*bytes)[Below(rng, size)] =
            static_cast<char>(kInteresting[rng.Below(sizeof kInteresting)]);
        break;
      case 5:  // a random byte
        (*bytes)[Below(rng, size)] = static_cast<char>(rng.Next());
        break;
      case 6: {  // a range erased
        const std::size_t at = Below(rng, size);
        bytes->erase(at, Length(rng, size - at));
        break;
      }
      case 7: {  // a range copied to another place
        const std::size_t from = Below(rng, size);
        const Bytes piece = bytes->substr(from, Length(rng, size - from));
        bytes->insert(Below(rng, size + 1), piece);
        break;
      }
      case 8:  // a dictionary token written over
        if (!dictionary_.empty()) {
          const Bytes& token = dictionary_[Below(rng, dictionary_.size())];
          bytes->replace(Below(rng, size), token.size(), token);
        }
        break;
      case 9: {  // a digit changed, so that dates and times move
        std::size_t at = Below(rng, size);
        for (std::size_t i = 0; i < size; ++i, at = (at + 1) % size) {
          char& c = (*bytes)[at];
          if (c < '0' || c > '9') continue;
          c = rng.OneIn(2) ? static_cast<char>('0' + rng.Below(10))
                           : static_cast<char>(c == '9' ? '0' : c + 1);
          break;
        }
        break;
      }
      default: {  // a line copied, or a line erased
        const std::size_t start = bytes->rfind('\n', Below(rng, size));
        const std::size_t from = start == Bytes::npos ? 0 : start + 1;
        std::size_t end = bytes->find('\n', from);
        end = end == Bytes::npos ? size : end + 1;
        if (rng.OneIn(3)) {
          bytes->erase(from, end - from);
        } else {
          const Bytes line = bytes->substr(from, end - from);
          bytes->insert(rng.OneIn(2) ? end : from, line);
        }
        break;
      }
    }
  }

  const std::vector<Seed>& seeds_;
  const std::vector<Bytes>& dictionary_;
  std::size_t max_len_;
};

// FNV-1a over each input's length and bytes.
struct Digest {
  std::uint64_t hash = 0xCBF29CE484222325u;
  void Add(const Bytes& input) {
    std::uint64_t n = input.size();
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(n >> (8 * i)));
    for (char c : input) Byte(static_cast<unsigned char>(c));
  }
  void Byte(unsigned char c) {
    hash ^= c;
    hash *= 0x100000001B3u;
  }
};

}  // namespace

int main(int argc, char** argv) {
  unsigned long runs = 0, seed = 1, only = 0, from = 1;
  std::size_t max_len = 8192;
  std::string dictionary_path, artifacts = ".";
  std::vector<std::string> operands;
  std::string remake = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage((arg + " needs a value").c_str());
      if (arg != "--runs" && arg != "--input" && arg != "--from")
        remake += " " + arg + " " + argv[i + 1];
      return argv[++i];
    };
    if (arg == "--runs") {
      runs = Number(value(), "--runs");
    } else if (arg == "--seed") {
      seed = Number(value(), "--seed");
    } else if (arg == "--input") {
      only = Number(value(), "--input");
      if (only == 0) Usage("--input counts from 1");
    } else if (arg == "--from") {
      from = Number(value(), "--from");
      if (from == 0) Usage("--from counts from 1");
    } else if (arg == "--dict") {
      dictionary_path = value();
    } else if (arg == "--max-len") {
      max_len = Number(value(), "--max-len");
    } else if (arg == "--timeout") {
      g_current.timeout = static_cast<unsigned>(Number(value(), "--timeout"));
    } else if (arg == "--rss-limit-mb") {
      g_current.rss_limit_mb = Number(value(), "--rss-limit-mb");
    } else if (arg == "--artifacts") {
      artifacts = value();
    } else if (arg.compare(0, 2, "--") == 0) {
      Usage(("unknown option " + arg).c_str());
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.empty()) Usage("no corpus given");
  for (const std::string& operand : operands) remake += " " + operand;

  std::vector<Seed> seeds;
  for (const std::string& operand : operands) AddSeeds(operand, &seeds);
  std::vector<Bytes> dictionary;
  if (!dictionary_path.empty()) dictionary = ReadDictionary(dictionary_path);

  const std::string target = Basename(argv[0]);
  std::string command = argv[0];
  if (g_current.timeout != 0) command += " --timeout " + std::to_string(g_current.timeout);
  g_current.target = target.c_str();
  g_current.artifacts = artifacts.c_str();
  g_current.command = command.c_str();
  g_current.remake = remake.c_str();
  __sanitizer_set_death_callback(OnSanitizerDeath);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGABRT, SIGALRM, SIGILL}) sigaction(number, &action, nullptr);

  Digest digest;
  unsigned long count = 0;
  const Mutator mutator(seeds, dictionary, max_len);
  if (only != 0) {
    const Bytes input = mutator.Make(seed, only);
    g_current.number = only;
    digest.Add(input);
    Run(input);
    ++count;
  } else {
    if (from == 1) {
      for (const Seed& s : seeds) {
        g_current.corpus_file = s.path.c_str();
        digest.Add(s.bytes);
        Run(s.bytes);
        ++count;
      }
    }
    for (unsigned long k = from; k <= runs; ++k) {
      const Bytes input = mutator.Make(seed, k);
      g_current.number = k;
      digest.Add(input);
      Run(input);
      ++count;
    }
  }
  const unsigned long replayed = only != 0 || from != 1 ? 0 : seeds.size();
  std::printf(
      "%s: %lu inputs (%lu corpus files, %lu made with seed %lu), digest %016llx, no finding\n",
      target.c_str(), count, replayed, count - replayed, seed,
      static_cast<unsigned long long>(digest.hash));
  return 0;
}
