// The start of an outside program with posix_spawn: attributes and file
// actions that every child of the service gets, freed on scope exit.
//
// The child has an empty signal mask, default handling of SIGTERM, SIGINT,
// SIGHUP, SIGPIPE and SIGQUIT, a process group of its own, /dev/null as
// stdin and no descriptor of the service from 3 on. Its stdout and stderr
// are the service's unless the caller says otherwise.
#pragma once

#include <spawn.h>

namespace vek {

struct ChildSpawn {
  // stdoutFd >= 0: the child's stdout is a copy of it; quietStderr: its
  // stderr is /dev/null.
  explicit ChildSpawn(int stdoutFd = -1, bool quietStderr = false);
  ~ChildSpawn();
  ChildSpawn(const ChildSpawn&) = delete;
  ChildSpawn& operator=(const ChildSpawn&) = delete;

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
};

}  // namespace vek
