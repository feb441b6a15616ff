#pragma once
// Describing record types to templates without the types knowing of tmpl.
// Header-only. The integration code of a folder writes one specialisation per type:
//
//   template <> struct tmpl::Reflect<Album> {
//     static constexpr std::string_view kName = "Album";
//     static void describe(tmpl::RecordBuilder<Album>& r) {
//       r.field("Name", &Album::Name)          // members are viewed, never copied
//        .field("Songs", &Album::Songs)        // std::vector<Song>: a list of records
//        .field("Created", [](const Album& a) { return a.created.text(); })  // getter
//        .method("Format", &Album::Format)     // const method; arguments from the call
//        .textMethod("Title", &Album::appendTitle);  // void appendTitle(std::string&) const
//     }
//   };
//
// Then tmpl::borrow(album) views a record the caller keeps alive for the render,
// and tmpl::share(std::shared_ptr<const Album>) holds it.
//
// Members are turned into values like this (viewOf): Value as it is; bool and
// integers; std::string as a borrowed text; std::vector<E> as a list view of E;
// std::map<std::string, std::string> and tmpl::Map as map views;
// std::shared_ptr<const T> as its record, viewed (nil when empty); any other type
// as a record, which needs a Reflect specialisation of its own. Getters and
// methods that return by value give owned values (a text, a list, a record).
//
// A getter is stored by value beside its reader, so it may capture only plain
// values (most capture nothing); the build refuses others.
//
// Each type's description is built once, on first use, thread-safely.
#include <bit>
#include <cstddef>
#include <map>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tmpl/value.hpp"

namespace tmpl {

// Specialise for each record type: a kName and a static describe(RecordBuilder<T>&).
template <class T>
struct Reflect;

template <class T>
const RecordType& recordTypeOf();

template <class T>
Value borrow(const T& record) noexcept {
  return Value::borrowRecord(&record, &recordTypeOf<T>());
}

template <class T>
Value share(std::shared_ptr<const T> record) {
  if (!record) return Value();
  const T* raw = record.get();
  return Value::recordView(raw, &recordTypeOf<T>(), std::move(record));
}

template <class T>
Value share(std::shared_ptr<T> record) {
  return share(std::shared_ptr<const T>(std::move(record)));
}

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};

using TextMap = std::map<std::string, std::string>;

inline constexpr MapOps kTextMapOps = {
    [](const void* map) { return static_cast<const TextMap*>(map)->size(); },
    [](const void* map, const MapKey& key, std::size_t&, Value& out) {
      const TextMap& m = *static_cast<const TextMap*>(map);
      auto it = m.find(std::string(key.text));
      if (it == m.end()) return false;
      out = Value::borrowText(it->second);
      return true;
    },
    [](const void* map, void* context, bool (*visit)(void*, std::string_view, const Value&)) {
      for (const auto& [key, value] : *static_cast<const TextMap*>(map)) {
        if (!visit(context, key, Value::borrowText(value))) return;
      }
    },
};

}  // namespace detail

template <class E>
Value borrowList(const std::vector<E>& list) noexcept;

inline Value borrowMap(const std::map<std::string, std::string>& map) noexcept {
  return Value::mapView(&map, &detail::kTextMapOps);
}

// The borrowed value of a member; see the table at the top of this file.
template <class M>
Value viewOf(const M& member) {
  if constexpr (std::is_same_v<M, Value>) {
    return member;
  } else if constexpr (std::is_same_v<M, bool> || std::is_integral_v<M>) {
    return Value(member);
  } else if constexpr (std::is_same_v<M, std::string>) {
    return Value::borrowText(member);
  } else if constexpr (detail::IsVector<M>::value) {
    return borrowList(member);
  } else if constexpr (std::is_same_v<M, detail::TextMap>) {
    return borrowMap(member);
  } else if constexpr (std::is_same_v<M, Map>) {
    return borrowMap(member);
  } else if constexpr (detail::IsSharedPtr<M>::value) {
    // The pointer lives in the viewed object, which keeps the pointee alive.
    return member ? borrow(*member) : Value();
  } else {
    return borrow(member);
  }
}

// The owned value of a result returned by value.
template <class R>
Value ownedValue(R&& result) {
  using M = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<M, Value> || std::is_same_v<M, std::string> ||
                std::is_same_v<M, bool> || std::is_integral_v<M> || std::is_same_v<M, List> ||
                std::is_same_v<M, Map>) {
    return Value(std::forward<R>(result));
  } else if constexpr (detail::IsSharedPtr<M>::value) {
    return share(std::forward<R>(result));
  } else if constexpr (detail::IsVector<M>::value || std::is_same_v<M, detail::TextMap>) {
    return Value::holding(M(std::forward<R>(result)), [](const M& m) { return viewOf(m); });
  } else {
    return Value::holding(M(std::forward<R>(result)), [](const M& m) { return borrow(m); });
  }
}

namespace detail {

// Whether viewOf makes a record view of an M (see the table at the top).
template <class M>
constexpr bool isRecord() {
  return !std::is_same_v<M, Value> && !std::is_integral_v<M> && !std::is_same_v<M, std::string> &&
         !IsVector<M>::value && !std::is_same_v<M, TextMap> && !std::is_same_v<M, Map> && !IsSharedPtr<M>::value;
}

}  // namespace detail

template <class E>
Value borrowList(const std::vector<E>& list) noexcept {
  using Elements = std::vector<E>;
  static constexpr ListOps kOps = {
      [](const void* l) { return static_cast<const Elements*>(l)->size(); },
      [](const void* l, std::size_t i) -> Value { return viewOf((*static_cast<const Elements*>(l))[i]); },
  };
  return Value::listView(&list, &kOps);
}

// Why a value cannot be passed as a method argument of type A, or nullptr when it can.
template <class A>
const char* argumentFault(const Value& v) {
  using P = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<P, Value>) {
    return nullptr;
  } else if constexpr (std::is_same_v<P, bool>) {
    return v.kind() == Value::Kind::Bool ? nullptr : "a bool";
  } else if constexpr (std::is_integral_v<P>) {
    return v.kind() == Value::Kind::Int ? nullptr : "an int";
  } else if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>) {
    return v.kind() == Value::Kind::Text ? nullptr : "a text";
  } else {
    static_assert(std::is_same_v<P, Value>, "unsupported method argument type");
  }
}

// One method argument as type A; argumentFault has accepted it.
template <class A>
A argumentAs(const Value& v) {
  using P = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<P, Value>) {
    return v;
  } else if constexpr (std::is_same_v<P, bool>) {
    return v.boolean();
  } else if constexpr (std::is_integral_v<P>) {
    return static_cast<P>(v.integer());
  } else {
    return P(v.text());
  }
}

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(RecordType& type) : type_(type) {}

  // A data member, viewed in place.
  template <class M>
  RecordBuilder& field(std::string name, M T::*member) {
    RecordMember& m = add(std::move(name), false, 0, member,
                          [](const RecordMember& self, const void* r,
                             std::span<const Value>) -> base::Result<Value, std::string> {
                            return viewOf(static_cast<const T*>(r)->*captured<M T::*>(self));
                          });
    m.direct = directOf<M>();
    if (m.direct == RecordMember::Direct::None) return *this;
    m.offset = offsetOf(member);
    if constexpr (detail::isRecord<M>()) m.directType = &recordTypeOf<M>();
    return *this;
  }

  // A computed field: getter(const T&) returning a value (owned) or a reference (viewed).
  template <class Getter>
    requires std::is_invocable_v<Getter, const T&>
  RecordBuilder& field(std::string name, Getter getter) {
    add(std::move(name), false, 0, getter,
        [](const RecordMember& self, const void* r, std::span<const Value>) -> base::Result<Value, std::string> {
          return resultValue(captured<Getter>(self)(*static_cast<const T*>(r)));
        });
    return *this;
  }

  // A const method; the call's arguments are converted to its parameter types.
  template <class R, class... Args>
  RecordBuilder& method(std::string name, R (T::*fn)(Args...) const) {
    using Fn = R (T::*)(Args...) const;
    add(std::move(name), true, sizeof...(Args), fn,
        [](const RecordMember& self, const void* r, std::span<const Value> args) -> base::Result<Value, std::string> {
          return callWith(*static_cast<const T*>(r), captured<Fn>(self), self.name, args,
                          std::index_sequence_for<Args...>{});
        });
    return *this;
  }

  // A const method without arguments that appends its text to a buffer. A
  // render has it append to a text the render keeps, so that a call makes no
  // text of its own; read anywhere else it gives an owned text.
  RecordBuilder& textMethod(std::string name, void (T::*fn)(std::string&) const) {
    using Fn = void (T::*)(std::string&) const;
    RecordMember& m = add(std::move(name), true, 0, fn,
                          [](const RecordMember& self, const void* r,
                             std::span<const Value>) -> base::Result<Value, std::string> {
                            std::string text;
                            (static_cast<const T*>(r)->*captured<Fn>(self))(text);
                            return Value(std::move(text));
                          });
    m.write = [](const RecordMember& self, const void* r, std::string& out) {
      (static_cast<const T*>(r)->*captured<Fn>(self))(out);
    };
    return *this;
  }

 private:
  // Where a data member lies in its record. The ABI of the compilers this is
  // built with (the Itanium C++ ABI) represents a pointer to a data member as
  // that offset.
  template <class M>
  static std::size_t offsetOf(M T::*member) {
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "a data member pointer is an offset");
    return static_cast<std::size_t>(std::bit_cast<std::ptrdiff_t>(member));
  }

  // How the executor may read a data member of type M in place.
  template <class M>
  static constexpr RecordMember::Direct directOf() {
    if constexpr (std::is_same_v<M, bool>) return RecordMember::Direct::Bool;
    else if constexpr (std::is_same_v<M, std::int64_t>) return RecordMember::Direct::Int;
    else if constexpr (std::is_same_v<M, std::string>) return RecordMember::Direct::Text;
    else if constexpr (detail::isRecord<M>()) return RecordMember::Direct::Record;
    else return RecordMember::Direct::None;
  }

  // What add() stored in the member's capture.
  template <class C>
  static const C& captured(const RecordMember& self) {
    return *std::launder(reinterpret_cast<const C*>(self.capture));
  }

  template <class R>
  static Value resultValue(R&& result) {
    if constexpr (std::is_lvalue_reference_v<R>) {
      return viewOf(result);
    } else {
      return ownedValue(std::forward<R>(result));
    }
  }

  template <class R, class... Args, std::size_t... I>
  static base::Result<Value, std::string> callWith(const T& r, R (T::*fn)(Args...) const, const std::string& label,
                                                   std::span<const Value> args, std::index_sequence<I...>) {
    const char* faults[] = {argumentFault<Args>(args[I])..., nullptr};
    for (const char* fault : faults) {
      if (fault != nullptr) return base::fail(label + " wants " + fault + " here");
    }
    if constexpr (std::is_void_v<R>) {
      (r.*fn)(argumentAs<Args>(args[I])...);
      return Value();
    } else {
      return resultValue<R>((r.*fn)(argumentAs<Args>(args[I])...));
    }
  }

  // Stores `what` (a member pointer or getter, copied as bytes) beside the reader.
  template <class C>
  RecordMember& add(std::string name, bool isMethod, std::size_t arity, const C& what, RecordMember::Read read) {
    static_assert(std::is_trivially_copyable_v<C> && std::is_trivially_destructible_v<C>,
                  "a getter must capture only plain values");
    static_assert(sizeof(C) <= RecordMember::kCaptureSize && alignof(C) <= alignof(std::max_align_t),
                  "a getter must be small");
    RecordMember& m = type_.members.emplace_back();
    m.name = std::move(name);
    m.isMethod = isMethod;
    m.arity = arity;
    m.read = read;
    ::new (static_cast<void*>(m.capture)) C(what);
    return m;
  }

  RecordType& type_;
};

namespace detail {

template <class T>
[[gnu::noinline]] RecordType describedType() {
  RecordType t;
  t.name = std::string(Reflect<T>::kName);
  RecordBuilder<T> builder(t);
  Reflect<T>::describe(builder);
  return t;
}

}  // namespace detail

// Asked for every record a list hands out: in line, it costs a test of the
// guard that the first use sets.
template <class T>
[[gnu::always_inline]] inline const RecordType& recordTypeOf() {
  static const RecordType type = detail::describedType<T>();
  return type;
}

}  // namespace tmpl
