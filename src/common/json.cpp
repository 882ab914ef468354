#include "common/json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <sstream>

namespace quelbo::json {
namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] "; keep the rest.
std::string parseMessage(const std::exception& error) {
  std::string_view what = error.what();
  if (auto close = what.find("] "); what.starts_with("[json.exception") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  return "invalid JSON: " + std::string(what);
}

// Printable ASCII other than the quote and the backslash is copied as it stands.
bool isPlain(char byte) {
  auto code = static_cast<unsigned char>(byte);
  return code >= 0x20 && code < 0x80 && code != '"' && code != '\\';
}

}  // namespace

Result<Value> Parse(std::string_view text, Trailing trailing) {
  try {
    if (trailing == Trailing::reject) return Value::parse(text);
    std::istringstream in{std::string(text)};
    Value value;
    in >> value;
    return value;
  } catch (const std::exception& error) {
    return Fail(parseMessage(error));
  }
}

std::string Dump(const Value& value, Indent indent) {
  std::string out;
  detail::appendTree(out, value, indent, 0);
  return out;
}

std::string_view TypeName(const Value& value) {
  if (value.is_number()) return "number";
  return value.type_name();
}

namespace detail {

Status typeError(std::string_view want, const Value& json) {
  std::string got = json.is_number_float() ? "a fraction" : std::string(TypeName(json));
  return Fail("expected " + std::string(want) + ", got " + got);
}

// JSON string escaping: quotes, backslashes and control characters; invalid UTF-8 becomes
// U+FFFD so the output is always valid.
void appendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (size_t pos = 0; pos < value.size();) {
    // Copying plain runs whole keeps long texts cheap; only the rest is decoded.
    size_t plainEnd = pos;
    while (plainEnd < value.size() && isPlain(value[plainEnd])) ++plainEnd;
    out.append(value.substr(pos, plainEnd - pos));
    pos = plainEnd;
    if (pos == value.size()) break;
    text::Rune rune = text::DecodeAt(value, pos);
    switch (rune.codepoint) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (rune.codepoint < 0) {
          out += "\xef\xbf\xbd";
        } else if (rune.codepoint < 0x20) {
          out += fmt::format("\\u{:04x}", rune.codepoint);
        } else {
          out.append(value.substr(pos, static_cast<size_t>(rune.length)));
        }
    }
    pos += static_cast<size_t>(rune.length);
  }
  out += '"';
}

void appendInteger(std::string& out, int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// The shortest form that reads back to the same value; what is not finite becomes null.
void appendFloat(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  double magnitude = std::fabs(value);
  bool scientific = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  // Exponents lose their leading zero: 1e-07 becomes 1e-7.
  if (auto e = text.find('e'); e != text.npos && text.size() > e + 3 && text[e + 2] == '0') {
    out.append(text.substr(0, e + 2)).append(text.substr(e + 3));
  } else {
    out.append(text);
  }
}

void appendNewline(std::string& out, Indent indent, int depth) {
  if (indent == Indent::none) return;
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void appendTree(std::string& out, const Value& value, Indent indent, int depth) {
  if (value.is_object()) {
    bool first = true;
    for (const auto& [key, item] : value.items()) appendMember(out, key, item, indent, depth, first);
    closeObject(out, first, indent, depth);
  } else if (value.is_array()) {
    encodeTo(out, value.get_ref<const Value::array_t&>(), indent, depth);
  } else if (value.is_number_float()) {
    appendFloat(out, value.get<double>());
  } else if (value.is_string()) {
    appendQuoted(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump();
  }
}

Status prefixError(Status status, std::string_view path) {
  if (status) return status;
  // Paths build up from the inside out: "x: expected ..." -> "[0].x: ..." -> "zones[0].x: ...".
  const std::string& message = status.error().message();
  std::string_view separator = message.starts_with("expected") ? ": " : message.starts_with("[") ? "" : ".";
  return Fail(std::string(path) + std::string(separator) + message);
}

}  // namespace detail
}  // namespace quelbo::json
