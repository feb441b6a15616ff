#include "events/tour_file.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/file.hpp"
#include "base/output.hpp"
#include "base/text_decoding.hpp"
#include "events/tour.hpp"

namespace events {
namespace {

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

const std::shared_ptr<const TourSnapshot>& noShows() {
  static const auto none = std::make_shared<const TourSnapshot>();
  return none;
}

// What the home page shows instead of the file that could not be read.
std::string_view keptShows(const TourSnapshot& lastGood) {
  return lastGood.version == 0 ? "the home page shows no shows until it can be read"
                               : "the home page keeps the shows read before";
}

}  // namespace

TourFile::LogSink TourFile::defaultLog() { return [](std::string_view line) { base::logLine(line); }; }

TourFile::TourFile(std::string path, LogSink log)
    : path_(std::move(path)),
      log_(std::move(log)),
      state_(std::make_shared<const State>(State{Identity{}, noShows()})) {}

TourFile::Identity TourFile::look() const {
  struct stat info {};
  Identity identity;
  if (::stat(path_.c_str(), &info) != 0) {
    identity.statError = errno;
    return identity;
  }
  identity.statError = 0;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.mtimeNs = nanoseconds(info.st_mtim);
  return identity;
}

std::shared_ptr<const TourSnapshot> TourFile::current() const {
  std::shared_ptr<const State> state = state_.load(std::memory_order_acquire);
  if (state->identity == look()) return state->snapshot;
  return reload();
}

// The file is looked at again under the lock: a request that looked just before
// a change must not file the new content under the old identity, or the next
// look would read and log it once more. The identity is taken before the content
// is read, so the content is never older than the identity it is filed under: a
// write during the read shows as a change on the next look and is read then.
std::shared_ptr<const TourSnapshot> TourFile::reload() const {
  const std::lock_guard lock(reloading_);
  std::shared_ptr<const State> state = state_.load(std::memory_order_acquire);
  const Identity seen = look();
  if (state->identity == seen) return state->snapshot;  // another request read it meanwhile
  std::shared_ptr<const TourSnapshot> snapshot;
  if (seen.statError != 0) {
    const base::FileError error{"open", {seen.statError, std::system_category()}};
    log_(fmt::format("tour file: {}; {}", error.text(path_), keptShows(*state->snapshot)));
    snapshot = state->snapshot;
  } else {
    snapshot = readAnew(state->snapshot, seen);
  }
  state_.store(std::make_shared<const State>(State{seen, snapshot}), std::memory_order_release);
  return snapshot;
}

std::shared_ptr<const TourSnapshot> TourFile::readAnew(
    const std::shared_ptr<const TourSnapshot>& lastGood, const Identity& seen) const {
  std::string text;
  if (const base::Status<base::FileError> read = base::readWholeFile(path_, text); !read) {
    log_(fmt::format("tour file: {}; {}", read.error().text(path_), keptShows(*lastGood)));
    return lastGood;
  }
  const base::DecodedText decoded = base::decodeEditedText(text);
  if (decoded.fromWindows1252) log_(fmt::format("tour file {}: not UTF-8; read as Windows-1252", path_));
  TourParse parse = parseTour(decoded.text);
  for (const CsvError& fault : parse.faults) {
    log_(fmt::format("tour file {}: {}; the record is left out", path_, fault.text()));
  }
  if (parse.goodRecords == 0 && !parse.faults.empty()) {
    log_(fmt::format("tour file {}: no record could be read; {}", path_, keptShows(*lastGood)));
    return lastGood;
  }
  auto snapshot = std::make_shared<TourSnapshot>();
  snapshot->shows = std::move(parse.shows);
  snapshot->version = nextVersion_++;
  snapshot->modified = base::TimePoint(std::chrono::duration_cast<base::TimePoint::duration>(
      std::chrono::nanoseconds(seen.mtimeNs)));
  return snapshot;
}

}  // namespace events
