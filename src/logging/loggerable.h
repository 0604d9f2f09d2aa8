#pragma once

#include <ostream>
#include <string>

namespace mirelto {

/// The base of objects that describe themselves in log messages. Passed as an argument, such an
/// object is asked for its text only when the record is written.
class Loggerable {
public:
    virtual std::string toString() const = 0;

protected:
    ~Loggerable() = default;
};

inline std::ostream& operator<<(std::ostream& stream, const Loggerable& object) {
    return stream << object.toString();
}

}  // namespace mirelto
