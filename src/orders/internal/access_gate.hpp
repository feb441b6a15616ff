#pragma once
// Orders this process's own use of the database file so that its connections
// never find it busy because of each other: write transactions enter one at a
// time in arrival order, and a commit waits for running reads while new reads
// wait for the commit. SQLite's sleeping retries alone let a busy writer starve
// the others; the busy timeout still covers other processes. Safe for
// concurrent use.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orders {

class AccessGate {
 public:
  void enterWriter();
  void leaveWriter();
  void enterRead();
  void leaveRead();
  // Only the writer holding the writer turn commits.
  void enterCommit();
  void leaveCommit();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  int reads_ = 0;
  bool commitWaiting_ = false;
  bool committing_ = false;
};

// Holds one side of the gate for the life of the object.
template <void (AccessGate::*Enter)(), void (AccessGate::*Leave)()>
class GateHold {
 public:
  explicit GateHold(AccessGate& gate) : gate_(gate) { (gate_.*Enter)(); }
  ~GateHold() { (gate_.*Leave)(); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

 private:
  AccessGate& gate_;
};

using WriterTurn = GateHold<&AccessGate::enterWriter, &AccessGate::leaveWriter>;
using ReadTurn = GateHold<&AccessGate::enterRead, &AccessGate::leaveRead>;
using CommitTurn = GateHold<&AccessGate::enterCommit, &AccessGate::leaveCommit>;

}  // namespace orders
