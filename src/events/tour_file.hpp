#pragma once
// TourFile: the shows of one tour file, kept parsed between requests and read
// again only when the file changed. The artist edits the file by hand while the
// site runs, so a mistake in it must never take the home page down:
//   - a record that cannot be read is passed over with one log line (file, line,
//     cause); the other records are shown;
//   - a file that cannot be opened, or in which no record can be read, keeps the
//     last tour that was read well (before the first good read: no shows), with
//     one log line.
// The text is read as base::decodeEditedText reads it (a file that is not
// UTF-8 as Windows-1252, with one log line). Each fault is logged once per
// change of the file, not once per request.
//
// current() costs one stat(2) and, while the file is unchanged, no parse and no
// allocation. The file counts as changed when its device, inode, size or mtime
// (with nanoseconds) differ from the last look; not the ctime, which a rename
// sets only after the new name already shows. Safe for concurrent use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_format.hpp"
#include "events/event.hpp"

namespace events {

// One reading of the tour file, shared read-only by every request that got it.
struct TourSnapshot {
  // Every show in the file, over or not, in file order (see parseTour); which
  // of them to list is the caller's choice per clock reading (comingShows).
  std::vector<Event> shows;
  // 0 before the first good read; a new, larger number with every reading that
  // replaced the shows. Equal versions of one TourFile mean equal shows.
  std::uint64_t version = 0;
  // The file's modification time at this reading; the epoch before the first.
  base::TimePoint modified;
};

class TourFile {
 public:
  using LogSink = std::function<void(std::string_view)>;

  // Nothing is read until the first current(). `log` receives the fault lines.
  explicit TourFile(std::string path, LogSink log = defaultLog());
  TourFile(const TourFile&) = delete;
  TourFile& operator=(const TourFile&) = delete;

  // The shows as the file holds them now, or the last good ones. Never null.
  std::shared_ptr<const TourSnapshot> current() const;

  const std::string& path() const { return path_; }

 private:
  struct Identity {
    int statError = -1;  // errno of a failed stat; -1 before the first look
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct State {
    Identity identity;
    std::shared_ptr<const TourSnapshot> snapshot;
  };

  static LogSink defaultLog();
  Identity look() const;
  std::shared_ptr<const TourSnapshot> reload() const;
  std::shared_ptr<const TourSnapshot> readAnew(
      const std::shared_ptr<const TourSnapshot>& lastGood, const Identity& seen) const;

  std::string path_;
  LogSink log_;
  mutable std::atomic<std::shared_ptr<const State>> state_;
  mutable std::mutex reloading_;  // one reader of the file at a time; guards nextVersion_
  mutable std::uint64_t nextVersion_ = 1;
};

}  // namespace events
