#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace mirelto {

/// Whether `text` is well-formed UTF-8. Control characters are.
bool isWellFormedUtf8(std::string_view text);

/// A path or a name that the host supplies.
class Utf8String {
public:
    explicit Utf8String(std::string text) : text_(std::move(text)) {}

    std::size_t length() const { return text_.size(); }
    bool isEmpty() const { return text_.empty(); }
    /// Well-formed, and without ASCII control characters other than tab and the line ends.
    bool isValid() const;
    bool isAsciiOnly() const;

    std::string& getNativeString() { return text_; }
    const std::string& getNativeString() const { return text_; }
    /// The form that file-system calls take.
    std::string getPlatformDependentString() const { return text_; }

private:
    std::string text_;
};

}  // namespace mirelto
