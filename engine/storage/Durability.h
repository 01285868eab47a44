// How hard a commit works to survive a crash of the process or a loss of power.
#pragma once

#include <cstdint>

enum class TDurability : uint8_t {
  // The journal (and its directory when it was just created), the database and the journal's
  // invalidation are synced: a commit that returned survives a power loss, and no crash or
  // power loss leaves part of a commit.
  Full,
  // The journal and the database are synced, the invalidation is not: a power loss may undo
  // the last commit that returned, but never leaves part of one; a crashed process loses
  // nothing that committed.
  Normal,
  // No journal and no sync, for bulk loading and benchmarks. UNSAFE: a process that dies or a
  // machine that loses power during a commit may leave the database damaged.
  Off,
};
