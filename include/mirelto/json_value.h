#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "mirelto/json.h"

namespace mirelto {

/// The bridge between the JSON classes and the JSON library beneath them.
class MIRELTO_API JsonValue {
public:
    /// Fails as `JsonParser` does.
    static JsonValue parse(const std::string& text);

    explicit JsonValue(nlohmann::json value) : value_(std::move(value)) {}

    nlohmann::json& getValue() { return value_; }
    const nlohmann::json& getValue() const { return value_; }
    operator nlohmann::json&() { return value_; }

    bool isPrimitive() const { return value_.is_primitive(); }
    bool isArray() const { return value_.is_array(); }
    bool isObject() const { return value_.is_object(); }

private:
    nlohmann::json value_;
};

}  // namespace mirelto
