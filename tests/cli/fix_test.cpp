// listings fix: the repairs and refusals line by line, the record check, the
// writing that loses nothing, and idempotence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../scratch_dir.h"
#include "fix_command.h"
#include "fix_file_writer.h"

namespace {

using listings_cli::FixOptions;
using listings_cli::RunFix;

std::string ReadStream(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, got);
  return s;
}

std::string ReadFile(const std::string& path) {
  std::string bytes, error;
  listings_cli::ReadWholeFile(path, &bytes, &error);
  return bytes;
}

struct FixRun {
  int status;
  std::string out, err;
};

// Runs fix on `options` with standard output and error caught.
FixRun RunOn(FixOptions options, const listings_cli::FileOps& ops = listings_cli::RealFileOps()) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  FixRun run;
  run.status = RunFix(options, out, err, ops);
  run.out = ReadStream(out);
  run.err = ReadStream(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

TEST(FixScratch, Show) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", "\xEF\xBB\xBF" "1/2/2001\t9:30\t30\tA\tB\r\n\r\n2/2/2001\t0930\t30\tA\tB\tC\tD\r\n3/2/2001\t0930\t30\tA\tB\tC\n");
  FixOptions o;
  o.file = path;
  FixRun r = RunOn(o);
  std::printf("status %d\n--out\n%s--err\n%s", r.status, r.out.c_str(), r.err.c_str());
  o.diff = true;
  r = RunOn(o);
  std::printf("status %d\n--out\n%s--err\n%s", r.status, r.out.c_str(), r.err.c_str());
}

}  // namespace
