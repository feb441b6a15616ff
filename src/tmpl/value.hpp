#pragma once
// The values a template sees: nil, booleans, 64-bit integers, texts, lists, maps
// and records. Header-only: constructing, copying and destroying a Value needs no
// link against tmpl.
//
// A Value is small and cheap to copy. Texts, lists, maps and records are views
// (a pointer and the operations to read what it points at) plus an optional
// owner that keeps the viewed object alive:
//   - owned values (Value(std::string), Value(List), Value(Map), share()) hold
//     their object through the owner, so copies share it;
//   - borrowed values (borrowText, borrowList, borrowMap, borrow) hold no owner:
//     the caller keeps the object alive for as long as the Value is used, in
//     practice for the render.
// Reading a member of an owned record or an element of an owned list passes the
// owner on to the result, so a borrowed piece never outlives its whole. A piece
// of a borrowed whole is borrowed too: reading through data the caller keeps
// alive touches no reference count.
//
// Records are described outside their own types; see reflect.hpp.
// A Value is immutable; concurrent reads of one Value are safe.
#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tmpl {

class Value;
class Map;
struct RecordType;
using List = std::vector<Value>;

// Operations of a list view over some container.
struct ListOps {
  std::size_t (*size)(const void* list);
  Value (*at)(const void* list, std::size_t index);
};

namespace detail {

template <class Word>
Word wordAt(std::string_view text, std::size_t at) noexcept {
  Word w;
  std::memcpy(&w, text.data() + at, sizeof w);
  return w;
}

}  // namespace detail

// A key to look up in maps with its signature: the key's length (its last
// byte) and bytes in one word, all of them for a key shorter than eight bytes,
// its first seven otherwise. A map compares signatures before keys, and the
// bytes of keys only when they are longer than seven bytes; a template's
// reference computes its key's signature once, when the template compiles.
struct MapKey {
  std::string_view text;
  std::uint64_t signature;

  explicit MapKey(std::string_view key) noexcept : text(key), signature(signatureOf(key)) {}
  MapKey(std::string_view key, std::uint64_t keySignature) noexcept : text(key), signature(keySignature) {}

  static std::uint64_t signatureOf(std::string_view key) noexcept {
    using detail::wordAt;
    const std::size_t n = key.size();
    std::uint64_t bytes = 0;
    if (n >= sizeof(std::uint64_t)) {
      bytes = wordAt<std::uint64_t>(key, 0) & 0x00FF'FFFF'FFFF'FFFFu;
    } else if (n >= sizeof(std::uint32_t)) {
      // The two words overlap in one byte's place, but each byte has a place of its own.
      bytes = wordAt<std::uint32_t>(key, 0) | static_cast<std::uint64_t>(wordAt<std::uint32_t>(key, n - 4)) << 24;
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])); };
      bytes = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    return bytes ^ static_cast<std::uint64_t>(n) << 56;
  }

  // Whether a key of the same signature is this key: the signature holds all
  // of a key shorter than eight bytes, so only longer keys are compared, a
  // word at a time, the last word overlapping the one before. The lengths are
  // compared first, as the signature holds only a length's last byte.
  bool sameAs(std::string_view other) const noexcept {
    using detail::wordAt;
    const std::size_t n = text.size();
    if (other.size() != n) return false;
    if (n < sizeof(std::uint64_t)) return true;
    for (std::size_t i = 0; i + sizeof(std::uint64_t) < n; i += sizeof(std::uint64_t)) {
      if (wordAt<std::uint64_t>(text, i) != wordAt<std::uint64_t>(other, i)) return false;
    }
    return wordAt<std::uint64_t>(text, n - sizeof(std::uint64_t)) == wordAt<std::uint64_t>(other, n - sizeof(std::uint64_t));
  }
};

// Operations of a map view over some container with text keys, sorted.
struct MapOps {
  std::size_t (*size)(const void* map);
  // Sets `out` and returns true when the key is present. `position` is where to
  // look first, a guess that may be wrong; a container that keeps its keys in
  // an array sets it to where the key is, so that a look-up of the same key in
  // a map built alike goes there at once. Others leave it as it is.
  bool (*find)(const void* map, const MapKey& key, std::size_t& position, Value& out);
  // Calls visit(context, key, value) in key order until it returns false.
  void (*forEach)(const void* map, void* context,
                  bool (*visit)(void* context, std::string_view key, const Value& value));
};

// One readable member of a record type: a field (or a getter standing for one),
// or a method taking `arity` arguments. `read` is a plain function that finds
// what it reads (a member pointer, a getter) in `capture`, so reading a member
// costs one indirect call; it fails (with the reason) only for a method given
// arguments it cannot take. A text method also has `write`, which appends its
// text to a buffer instead of making a new one.
//
// A data member of the kinds most read (a bool, a 64-bit integer, a text, a
// record held by value) is also `direct`: it lies `offset` bytes into the
// record, where the executor reads it without making a Value through `read`.
struct RecordMember {
  // Room for a member pointer or a small getter; larger getters are refused at build time.
  static constexpr std::size_t kCaptureSize = 32;
  using Read = base::Result<Value, std::string> (*)(const RecordMember& self, const void* record,
                                                    std::span<const Value> args);
  using Write = void (*)(const RecordMember& self, const void* record, std::string& out);
  // What a direct member is: a bool, a std::int64_t, a std::string, or a record of type `directType`.
  enum class Direct : std::uint8_t { None, Bool, Int, Text, Record };

  std::string name;
  bool isMethod = false;
  Direct direct = Direct::None;
  std::size_t arity = 0;
  Read read = nullptr;
  Write write = nullptr;
  std::size_t offset = 0;                  // direct members: where the member lies in the record
  const RecordType* directType = nullptr;  // Direct::Record
  alignas(std::max_align_t) unsigned char capture[kCaptureSize] = {};
};

// The description of one record type, built once per type (reflect.hpp) and kept
// for the life of the process, so pointers to its members stay valid.
struct RecordType {
  std::string name;
  std::vector<RecordMember> members;

  // The member of that name, or nullptr.
  const RecordMember* find(std::string_view memberName) const {
    for (const RecordMember& m : members) {
      if (m.name == memberName) return &m;
    }
    return nullptr;
  }

  // Whether `member` is one of this type's own members: the test of a cached look-up.
  bool owns(const RecordMember* member) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(member);
    const auto first = reinterpret_cast<std::uintptr_t>(members.data());
    const auto end = reinterpret_cast<std::uintptr_t>(members.data() + members.size());
    return at >= first && at < end;
  }
};

namespace detail {

// What keeps an owned value's object alive, shared by the value's copies. One
// word wide (a std::shared_ptr is two), so that copying a value stays cheap.
class OwnerBlock {
 public:
  virtual ~OwnerBlock() = default;
  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<std::size_t> refs_{1};
};

template <class T>
class Held final : public OwnerBlock {
 public:
  explicit Held(T o) : object(std::move(o)) {}
  const T object;
};

// A counted reference to an OwnerBlock.
class Owner {
 public:
  Owner() noexcept = default;
  explicit Owner(OwnerBlock* adopted) noexcept : block_(adopted) {}
  Owner(const Owner& other) noexcept : block_(other.block_) {
    if (block_) block_->retain();
  }
  Owner(Owner&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Owner& operator=(const Owner& other) noexcept {
    if (other.block_) other.block_->retain();
    if (block_) block_->release();
    block_ = other.block_;
    return *this;
  }
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      if (block_) block_->release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~Owner() {
    if (block_) block_->release();
  }
  explicit operator bool() const noexcept { return block_ != nullptr; }

 private:
  OwnerBlock* block_ = nullptr;
};

// An owner holding a std::shared_ptr, for objects that arrive shared.
inline Owner ownerOf(std::shared_ptr<const void> shared) {
  if (!shared) return Owner();
  return Owner(new Held<std::shared_ptr<const void>>(std::move(shared)));
}

// Reading a value as another kind than it holds would read the wrong part of
// its payload: a text's address as an integer, an integer as an address. Every
// build stops there instead, as a caller's mistake; the test is one compare
// of a byte the reader has just loaded, and a caller that tested the kind
// first lets the compiler drop it.
[[noreturn, gnu::cold, gnu::noinline]] inline void wrongKind(const char* expected) noexcept {
  std::fprintf(stderr, "a template value was read as %s, which it does not hold\n", expected);
  std::abort();
}

}  // namespace detail

#define MIREL_EXPECT_KIND(expected) \
  (kind_ == (expected) ? static_cast<void>(0) : ::tmpl::detail::wrongKind(#expected))

class Value {
 public:
  enum class Kind : std::uint8_t { Nil, Bool, Int, Text, List, Map, Record };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : first_(b ? 1 : 0), kind_(Kind::Bool) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I i) noexcept : first_(static_cast<std::uint64_t>(static_cast<std::int64_t>(i))), kind_(Kind::Int) {}
  Value(std::string text);
  Value(const char* text) : Value(std::string(text)) {}
  Value(List list);
  Value(Map map);

  // A text viewed in place; the characters must outlive the Value.
  static Value borrowText(std::string_view text) noexcept {
    Value v;
    v.kind_ = Kind::Text;
    v.first_ = address(text.data());
    v.second_ = text.size();
    return v;
  }
  // A record viewed in place; the record must outlive the Value.
  static Value borrowRecord(const void* record, const RecordType* type) noexcept {
    Value v;
    v.kind_ = Kind::Record;
    v.first_ = address(record);
    v.second_ = address(type);
    return v;
  }
  // Views over containers; the container must outlive the Value unless `owner` keeps it.
  static Value listView(const void* list, const ListOps* ops,
                        std::shared_ptr<const void> owner = {}) {
    return view(Kind::List, list, ops, detail::ownerOf(std::move(owner)));
  }
  static Value mapView(const void* map, const MapOps* ops,
                       std::shared_ptr<const void> owner = {}) {
    return view(Kind::Map, map, ops, detail::ownerOf(std::move(owner)));
  }
  static Value recordView(const void* record, const RecordType* type,
                          std::shared_ptr<const void> owner = {}) {
    return view(Kind::Record, record, type, detail::ownerOf(std::move(owner)));
  }

  // The same value without its owner: valid for as long as whatever keeps this
  // value's object alive does. Copying it never touches a reference count.
  Value borrowed() const noexcept {
    Value v;
    v.kind_ = kind_;
    v.first_ = first_;
    v.second_ = second_;
    return v;
  }

  // A value that holds `object` and views it: makeView(const T&) gives the
  // borrowed view. Copies of the result share the object.
  template <class T, class MakeView>
  static Value holding(T object, MakeView makeView) {
    std::unique_ptr<detail::Held<T>> held(new detail::Held<T>(std::move(object)));
    Value v = makeView(held->object);
    v.owner_ = detail::Owner(held.release());
    return v;
  }

  Kind kind() const noexcept { return kind_; }
  bool isNil() const noexcept { return kind_ == Kind::Nil; }
  // Whether this value keeps its object alive itself; pieces read from a value
  // that does not are valid for as long as the value's object is.
  bool owned() const noexcept { return static_cast<bool>(owner_); }

  // Accessors of one kind; calling one on a value of another kind is a caller
  // bug, which stops the process (see wrongKind) rather than read a wrong payload.
  // Values from outside the engine reach them only after a kind test.
  bool boolean() const noexcept {
    MIREL_EXPECT_KIND(Kind::Bool);
    return first_ != 0;
  }
  std::int64_t integer() const noexcept {
    MIREL_EXPECT_KIND(Kind::Int);
    return static_cast<std::int64_t>(first_);
  }
  std::string_view text() const noexcept {
    MIREL_EXPECT_KIND(Kind::Text);
    return {reinterpret_cast<const char*>(first_), second_};
  }

  // false, 0, nil, empty texts, lists and maps are false; everything else is true.
  bool truthy() const noexcept;

  // Lists: the number of elements and one element (index < listSize()).
  std::size_t listSize() const { return listOps()->size(object()); }
  Value listAt(std::size_t index) const {
    Value element = listOps()->at(object(), index);
    inherit(element);
    return element;
  }

  // Maps: the number of keys, a look-up, and a walk in key order. A look-up
  // sets `out` when the key is present; `position` is as in MapOps::find.
  std::size_t mapSize() const { return mapOps()->size(object()); }
  bool mapFind(const MapKey& key, std::size_t& position, Value& out) const;
  bool mapFind(std::string_view key, Value& out) const {
    std::size_t position = 0;
    return mapFind(MapKey(key), position, out);
  }
  // A key met in mapForEach as a text value that lives as long as the map.
  Value mapKey(std::string_view key) const {
    Value text = borrowText(key);
    inherit(text);
    return text;
  }
  // Calls visit(key, value) in key order until it returns false.
  template <class Visit>
  void mapForEach(Visit&& visit) const {
    struct Context {
      Visit* visit;
      const Value* self;
    } context{&visit, this};
    mapOps()->forEach(object(), &context, [](void* c, std::string_view key, const Value& v) {
      auto* ctx = static_cast<Context*>(c);
      Value element = v;
      ctx->self->inherit(element);
      return static_cast<bool>((*ctx->visit)(key, element));
    });
  }

  // Records: the description and the reading of one member, which fails only
  // for a method given arguments it cannot take.
  const RecordType& recordType() const noexcept {
    MIREL_EXPECT_KIND(Kind::Record);
    return *reinterpret_cast<const RecordType*>(second_);
  }
  base::Result<Value, std::string> readMember(const RecordMember& member, std::span<const Value> args) const {
    MIREL_EXPECT_KIND(Kind::Record);
    base::Result<Value, std::string> result = member.read(member, object(), args);
    if (result) inherit(result.value());
    return result;
  }
  // A text method's text appended to `out` (member.write must be set).
  void writeMember(const RecordMember& member, std::string& out) const {
    MIREL_EXPECT_KIND(Kind::Record);
    member.write(member, object(), out);
  }

  // The viewed object of a list, map or record, for identity tests.
  const void* object() const noexcept { return reinterpret_cast<const void*>(first_); }

 private:
  static Value view(Kind kind, const void* object, const void* ops,
                    detail::Owner owner) noexcept {
    Value v;
    v.kind_ = kind;
    v.first_ = address(object);
    v.second_ = address(ops);
    v.owner_ = std::move(owner);
    return v;
  }
  const ListOps* listOps() const noexcept {
    MIREL_EXPECT_KIND(Kind::List);
    return reinterpret_cast<const ListOps*>(second_);
  }
  const MapOps* mapOps() const noexcept {
    MIREL_EXPECT_KIND(Kind::Map);
    return reinterpret_cast<const MapOps*>(second_);
  }

  // A piece read from this value keeps this value's owner alive when it has none.
  void inherit(Value& piece) const {
    if (owner_ && !piece.owner_ && piece.kind_ >= Kind::Text) piece.owner_ = owner_;
  }

  static std::uint64_t address(const void* p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

  // The payload is two words: a boolean, an integer, or the address of a text
  // or object in `first_`; a text's size or the address of an object's
  // operations in `second_`. The kind stands between them so that a copy moves
  // each word on its own: one wide load over two word-sized stores just made
  // (a value returned by a member read) would stall the processor.
  std::uint64_t first_ = 0;
  Kind kind_ = Kind::Nil;
  std::uint64_t second_ = 0;
  detail::Owner owner_;
};

// Values by text key, kept in key order in one array: a page's data is a
// handful of keys, read far more often than it is built. `range` over a map
// visits the keys in this order. Adding a key that is present keeps the value
// it has, as std::map::emplace does.
class Map {
 public:
  using Entry = std::pair<std::string, Value>;

  Map() = default;
  Map(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) emplace(e.first, e.second);
  }

  // Adds the key with its value unless the key is present; true when added.
  template <class V>
  bool emplace(std::string_view key, V&& value) {
    const auto at = lowerBound(key);
    if (at != entries_.end() && at->first == key) return false;
    signatures_.insert(signatures_.begin() + (at - entries_.begin()), MapKey::signatureOf(key));
    entries_.emplace(at, std::string(key), Value(std::forward<V>(value)));
    return true;
  }
  // The value of the key, added as nil when absent.
  Value& operator[](std::string_view key) {
    const auto at = lowerBound(key);
    if (at != entries_.end() && at->first == key) return at->second;
    signatures_.insert(signatures_.begin() + (at - entries_.begin()), MapKey::signatureOf(key));
    return entries_.emplace(at, std::string(key), Value())->second;
  }
  // The value of the key, or nullptr.
  const Value* find(std::string_view key) const {
    std::size_t position = 0;
    return find(MapKey(key), position);
  }
  // The same, looking first at `position`, which is set to where the key is
  // found (see MapOps::find).
  const Value* find(const MapKey& key, std::size_t& position) const {
    const std::size_t guess = position;
    if (guess < entries_.size() && signatures_[guess] == key.signature && key.sameAs(entries_[guess].first)) {
      return &entries_[guess].second;
    }
    return findElsewhere(key, position);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const noexcept { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const noexcept { return entries_.end(); }

 private:
  // find() where the guess was wrong. Out of line, so that a look-up found at
  // its guess costs no more than the guess's test.
  [[gnu::noinline]] const Value* findElsewhere(const MapKey& key, std::size_t& position) const {
    const std::size_t at = indexOf(key);
    if (at == entries_.size()) return nullptr;
    position = at;
    return &entries_[at].second;
  }

  // The index of the key, or size() when it is absent.
  std::size_t indexOf(const MapKey& key) const {
    // Comparing signatures first finds a key of a small map with one text
    // comparison at most, where a binary search compares texts at every step; the one
    // test per key is the same at every key, so that the processor foresees it.
    constexpr std::size_t kScannedMapSize = 12;
    if (entries_.size() <= kScannedMapSize) {
      for (std::size_t i = 0; i < signatures_.size(); ++i) {
        if (signatures_[i] == key.signature && key.sameAs(entries_[i].first)) return i;
      }
      return entries_.size();
    }
    return searchSorted(key.text);
  }

  // indexOf() by binary search; out of line, as the scan needs few registers.
  [[gnu::noinline]] std::size_t searchSorted(std::string_view key) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.first < k; });
    return at != entries_.end() && at->first == key ? static_cast<std::size_t>(at - entries_.begin())
                                                    : entries_.size();
  }

  std::vector<Entry>::iterator lowerBound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& e, std::string_view k) { return e.first < k; });
  }

  std::vector<Entry> entries_;
  std::vector<std::uint64_t> signatures_;  // MapKey::signatureOf each entry's key, in the same order
};

namespace detail {

template <class Element>
inline constexpr ListOps kVectorListOps = {
    [](const void* list) { return static_cast<const std::vector<Element>*>(list)->size(); },
    [](const void* list, std::size_t i) -> Value {
      return (*static_cast<const std::vector<Element>*>(list))[i].borrowed();
    },
};

// MapOps::find of a tmpl::Map.
inline bool findInMap(const void* map, const MapKey& key, std::size_t& position, Value& out) {
  const Value* found = static_cast<const Map*>(map)->find(key, position);
  if (found == nullptr) return false;
  out = found->borrowed();
  return true;
}

inline constexpr MapOps kValueMapOps = {
    [](const void* map) { return static_cast<const Map*>(map)->size(); },
    findInMap,
    [](const void* map, void* context, bool (*visit)(void*, std::string_view, const Value&)) {
      for (const auto& [key, value] : *static_cast<const Map*>(map)) {
        if (!visit(context, key, value.borrowed())) return;
      }
    },
};

}  // namespace detail

// The data's own maps, most of what a render looks keys up in, are searched in
// line; other containers through their operations.
inline bool Value::mapFind(const MapKey& key, std::size_t& position, Value& out) const {
  const MapOps* ops = mapOps();
  const bool found = ops == &detail::kValueMapOps ? detail::findInMap(object(), key, position, out)
                                                  : ops->find(object(), key, position, out);
  if (found) inherit(out);
  return found;
}

inline Value::Value(std::string text)
    : Value(holding(std::move(text), [](const std::string& t) { return borrowText(t); })) {}

inline Value::Value(List list)
    : Value(holding(std::move(list), [](const List& l) { return listView(&l, &detail::kVectorListOps<Value>); })) {}

inline Value::Value(Map map)
    : Value(holding(std::move(map), [](const Map& m) { return mapView(&m, &detail::kValueMapOps); })) {}

inline bool Value::truthy() const noexcept {
  // Tests rather than a switch: conditions meet every kind at one place, where a
  // jump table's single indirect jump is mispredicted far more often.
  if (kind_ == Kind::Bool || kind_ == Kind::Int) return first_ != 0;
  if (kind_ == Kind::Text) return second_ != 0;
  if (kind_ == Kind::Record) return true;
  if (kind_ == Kind::List) return listSize() != 0;
  if (kind_ == Kind::Map) return mapSize() != 0;
  return false;
}

// A view of a list or map of Values that the caller keeps alive.
inline Value borrowList(const List& list) noexcept {
  return Value::listView(&list, &detail::kVectorListOps<Value>);
}
inline Value borrowMap(const Map& map) noexcept {
  return Value::mapView(&map, &detail::kValueMapOps);
}

}  // namespace tmpl
