/*
 * Spawns a program, waits for that child, and turns its wait status and resource usage into the
 * caller's figures.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace listings_bench {

bool RunTool(const std::string& tool, const std::vector<std::string>& args, ToolRun* run) {
  std::vector<std::string> words{tool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  // posix_spawn does not search PATH, so `tool` must be a path; it returns an error number, zero
  // on success.
  const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  struct rusage usage {};
  // wait4 gives this child's own usage, so earlier runs don't raise the peak.
  if (wait4(child, &status, 0, &usage) != child) return false;
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux counts ru_maxrss in KiB: 2048 becomes 2097152 bytes.
  run->peakResident = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

}  // namespace listings_bench
