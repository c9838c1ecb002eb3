#pragma once
// Format(): the engine's printf-like message formatter. It accepts the directives the
// engine's messages use, "%[-][width][.precision](d|u|x|s|f|g|e|n|m|%)", with arguments of
// a fixed kind per directive: integers for d, u and x, floats for f, g, e, n and m (an
// integer is accepted there too), text for s. A directive whose argument is missing or of
// the wrong kind throws FormatError, which lets EVelException fall back to the unexpanded
// format text.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vel {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FormatArg {
 public:
  FormatArg(int v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(long long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* v) : value_(std::string(v ? v : "")) {}
  FormatArg(std::string v) : value_(std::move(v)) {}
  FormatArg(std::string_view v) : value_(std::string(v)) {}

  const std::variant<int64_t, double, std::string>& value() const { return value_; }

 private:
  std::variant<int64_t, double, std::string> value_;
};

std::string Format(std::string_view format, const std::vector<FormatArg>& args);

}  // namespace vel
