// The JSON layer for our records, on nlohmann-json.
//
// A record lists its fields once, in wire order:
//   template <> struct quelbo::json::Fields<CropZone> {
//     static constexpr auto kList = std::tuple{Field{"x", &CropZone::X}, Field{"y", &CropZone::Y}};
//   };
// Decoding matches keys without regard to letter case, ignores unknown keys, leaves a
// missing key or a null at the field's zero value and fails on a value of the wrong JSON
// type (a fraction for an integer field included). Encoding writes the fields in list
// order; floats take the shortest form that reads back to the same value, without a
// decimal point when whole (100, 37.109, 13.4765625). std::optional encodes as null when
// empty; std::vector always as an array. Leaf types with their own wire form specialise
// Codec<T> (static Value Encode(const T&); static Status Decode(const Value&, T&)); their
// decode errors read "expected ..." so that the field path can be put in front.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"

namespace quelbo::json {

using Value = nlohmann::ordered_json;

enum class Indent { none, twoSpaces };
// What to do with text after the first JSON value of the input.
enum class Trailing { reject, ignore };

// Parses text into a value; errors name the position and the problem.
Result<Value> Parse(std::string_view text, Trailing trailing = Trailing::reject);
// Serialises a value compactly or with two-space indentation and no final line break.
std::string Dump(const Value& value, Indent indent = Indent::none);
// The JSON name of a value's type, for error messages ("string", "number", ...).
std::string_view TypeName(const Value& value);

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
};
template <class C, class M>
Field(const char*, M C::*) -> Field<C, M>;

template <class T>
struct Fields;  // specialise per record with `static constexpr auto kList = std::tuple{...}`
template <class T>
struct Codec;  // specialise for leaf types with a wire form of their own

// The wire spellings of an enumeration, one per value, each a text or an integer:
//   template <> struct quelbo::json::Names<Mode> {
//     static constexpr std::array kList{Name{Mode::hotkey, "hotkey"}, Name{Mode::automatic, "auto"}};
//   };
// Such an enumeration travels as a Choice<E> (below), which needs the list first.
template <class E, class S>
struct Name {
  E value;
  S spelling;
};
template <class E>
Name(E, const char*) -> Name<E, std::string_view>;
template <class E>
Name(E, int) -> Name<E, int64_t>;

template <class E>
struct Names;  // specialise per enumeration with `static constexpr std::array kList{Name{...}, ...}`

template <class T>
concept Record = requires {
  Fields<T>::kList;
};
template <class E>
concept Named = std::is_enum_v<E> && requires {
  Names<E>::kList;
};
template <class T>
concept HasCodec = requires(const T& value, const Value& json, T& out) {
  { Codec<T>::Encode(value) } -> std::same_as<Value>;
  { Codec<T>::Decode(json, out) } -> std::same_as<Status>;
};

template <class T>
Value ToValue(const T& value);
template <class T>
Status FromValue(const Value& json, T& out);

// One of an enumeration's values as its wire spelling. The spelling is kept as given, so a
// value this version does not list (written by a newer version or by hand, or empty)
// survives decoding and encoding unchanged; the program reads it as the enumeration's zero
// value. Decodes from any text (any integer for integer spellings); another JSON type is
// an error.
template <Named E>
class Choice {
  using Listed = std::remove_cvref_t<decltype(Names<E>::kList[0].spelling)>;

 public:
  using Spelling = std::conditional_t<std::is_same_v<Listed, std::string_view>, std::string, int64_t>;

  Choice() = default;
  // A listed value, spelled as the list spells it.
  Choice(E value) : m_spelling(spellingOf(value)) {}
  // Any spelling, listed or not.
  explicit Choice(Spelling spelling) : m_spelling(std::move(spelling)) {}

  // The listed value this spelling names; nothing for an unlisted spelling.
  std::optional<E> Known() const {
    for (const auto& name : Names<E>::kList) {
      if (m_spelling == name.spelling) return name.value;
    }
    return std::nullopt;
  }
  // The listed value, or the enumeration's zero value for an unlisted spelling.
  E Value() const { return Known().value_or(E{}); }
  const Spelling& Spelled() const { return m_spelling; }
  bool operator==(const Choice&) const = default;

 private:
  static Spelling spellingOf(E value) {
    for (const auto& name : Names<E>::kList) {
      if (name.value == value) return Spelling(name.spelling);
    }
    return Spelling{};
  }

  Spelling m_spelling{};
};

template <Named E>
struct Codec<Choice<E>> {
  static Value Encode(const Choice<E>& choice) { return ToValue(choice.Spelled()); }
  static Status Decode(const Value& json, Choice<E>& out) {
    typename Choice<E>::Spelling spelling{};
    TRY(FromValue(json, spelling));
    out = Choice<E>(std::move(spelling));
    return {};
  }
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

Status typeError(std::string_view want, const Value& json);
Status prefixError(Status status, std::string_view path);

// The text forms shared by Dump and Encode.
void appendQuoted(std::string& out, std::string_view value);
void appendInteger(std::string& out, int64_t value);
void appendFloat(std::string& out, double value);
void appendTree(std::string& out, const Value& value, Indent indent, int depth);
// A line break and the indentation of `depth` (nothing when compact).
void appendNewline(std::string& out, Indent indent, int depth);

template <std::integral T>
Status decodeInteger(const Value& json, T& out) {
  if (json.is_number_unsigned()) {
    auto value = json.get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<T>::max())) return typeError("a smaller integer", json);
    out = static_cast<T>(value);
    return {};
  }
  if (!json.is_number_integer()) return typeError("an integer", json);
  auto value = json.get<int64_t>();
  if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      (value > 0 && static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
    return typeError("a smaller integer", json);
  }
  out = static_cast<T>(value);
  return {};
}

template <Record T>
Status decodeRecord(const Value& json, T& out) {
  if (!json.is_object()) return typeError("an object", json);
  for (const auto& [key, item] : json.items()) {
    // Exact spelling first, then any letter case; unknown keys are ignored.
    Status status;
    bool matched = false;
    auto tryField = [&](auto exactOnly, const auto& field) {
      if (matched) return;
      bool hit = exactOnly ? field.key == key : text::EqualFold(field.key, key);
      if (!hit) return;
      matched = true;
      status = prefixError(FromValue(item, out.*(field.member)), field.key);
    };
    std::apply([&](const auto&... field) { (tryField(std::true_type{}, field), ...); }, Fields<T>::kList);
    std::apply([&](const auto&... field) { (tryField(std::false_type{}, field), ...); }, Fields<T>::kList);
    if (!status) return status;
  }
  return {};
}

}  // namespace detail

template <class T>
Value ToValue(const T& value) {
  if constexpr (HasCodec<T>) {
    return Codec<T>::Encode(value);
  } else if constexpr (Record<T>) {
    Value object = Value::object();
    std::apply([&](const auto&... field) { ((object[std::string(field.key)] = ToValue(value.*(field.member))), ...); },
               Fields<T>::kList);
    return object;
  } else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    return Value(value);
  } else if constexpr (std::is_integral_v<T>) {
    return Value(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value(static_cast<double>(value));
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? ToValue(*value) : Value(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    Value array = Value::array();
    for (const auto& item : value) array.push_back(ToValue(item));
    return array;
  } else if constexpr (detail::IsStringMap<T>::value) {
    Value object = Value::object();
    for (const auto& [key, item] : value) object[key] = ToValue(item);
    return object;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

template <class T>
Status FromValue(const Value& json, T& out) {
  if constexpr (std::is_same_v<T, Value>) {
    out = json;
    return {};
  } else {
    if (json.is_null()) return {};  // null leaves the zero value
    if constexpr (HasCodec<T>) {
      return Codec<T>::Decode(json, out);
    } else if constexpr (Record<T>) {
      return detail::decodeRecord(json, out);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!json.is_boolean()) return detail::typeError("a boolean", json);
      out = json.get<bool>();
      return {};
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!json.is_string()) return detail::typeError("a string", json);
      out = json.get<std::string>();
      return {};
    } else if constexpr (std::is_integral_v<T>) {
      return detail::decodeInteger(json, out);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!json.is_number()) return detail::typeError("a number", json);
      out = json.get<T>();
      return {};
    } else if constexpr (detail::IsOptional<T>::value) {
      typename T::value_type value{};
      TRY(FromValue(json, value));
      out = std::move(value);
      return {};
    } else if constexpr (detail::IsVector<T>::value) {
      if (!json.is_array()) return detail::typeError("an array", json);
      T items;
      for (size_t i = 0; i < json.size(); ++i) {
        typename T::value_type item{};
        TRY(detail::prefixError(FromValue(json[i], item), "[" + std::to_string(i) + "]"));
        items.push_back(std::move(item));
      }
      out = std::move(items);
      return {};
    } else if constexpr (detail::IsStringMap<T>::value) {
      if (!json.is_object()) return detail::typeError("an object", json);
      T items;
      for (const auto& [key, item] : json.items()) {
        typename T::mapped_type value{};
        TRY(detail::prefixError(FromValue(item, value), key));
        items[key] = std::move(value);
      }
      out = std::move(items);
      return {};
    } else {
      static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
  }
}

namespace detail {

// Writes a value's text straight out, in the form Dump(ToValue(value)) has, without
// building the tree first: the service encodes a reply on every request.
template <class T>
void encodeTo(std::string& out, const T& value, Indent indent, int depth);

// One "key": value of an object; the first opens the object.
template <class M>
void appendMember(std::string& out, std::string_view key, const M& item, Indent indent, int depth, bool& first) {
  out += first ? '{' : ',';
  first = false;
  appendNewline(out, indent, depth + 1);
  appendQuoted(out, key);
  out += indent == Indent::none ? ":" : ": ";
  encodeTo(out, item, indent, depth + 1);
}

// Closes what appendMember opened, or writes {} when there were no members.
inline void closeObject(std::string& out, bool empty, Indent indent, int depth) {
  if (empty) {
    out += "{}";
    return;
  }
  appendNewline(out, indent, depth);
  out += '}';
}

template <class T>
void encodeTo(std::string& out, const T& value, Indent indent, int depth) {
  if constexpr (HasCodec<T>) {
    appendTree(out, Codec<T>::Encode(value), indent, depth);
  } else if constexpr (Record<T>) {
    bool first = true;
    std::apply(
        [&](const auto&... field) { (appendMember(out, field.key, value.*(field.member), indent, depth, first), ...); },
        Fields<T>::kList);
    closeObject(out, first, indent, depth);
  } else if constexpr (std::is_same_v<T, Value>) {
    appendTree(out, value, indent, depth);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    appendQuoted(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    appendInteger(out, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    appendFloat(out, static_cast<double>(value));
  } else if constexpr (IsOptional<T>::value) {
    if (!value) {
      out += "null";
    } else {
      encodeTo(out, *value, indent, depth);
    }
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    for (size_t i = 0; i < value.size(); ++i) {
      out += i == 0 ? '[' : ',';
      appendNewline(out, indent, depth + 1);
      encodeTo(out, value[i], indent, depth + 1);
    }
    appendNewline(out, indent, depth);
    out += ']';
  } else if constexpr (IsStringMap<T>::value) {
    bool first = true;
    for (const auto& [key, item] : value) appendMember(out, key, item, indent, depth, first);
    closeObject(out, first, indent, depth);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

}  // namespace detail

// Encodes a record (or any supported value) as JSON text.
template <class T>
std::string Encode(const T& value, Indent indent = Indent::none) {
  std::string out;
  detail::encodeTo(out, value, indent, 0);
  return out;
}

// Decodes JSON text into a new value whose fields start at their zero values.
template <class T>
Result<T> Decode(std::string_view text, Trailing trailing = Trailing::reject) {
  TRY_ASSIGN(Value json, Parse(text, trailing));
  T out{};
  TRY(FromValue(json, out));
  return out;
}

}  // namespace quelbo::json
