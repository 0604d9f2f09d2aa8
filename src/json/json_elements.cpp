#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "mirelto/json.h"
#include "mirelto/json_value.h"
#include "util/immortal.h"

namespace mirelto {
namespace {

using Json = nlohmann::json;

template <typename T>
T& castOrThrow(T* cast, const JsonElement& element, const char* target) {
    if (!cast) throw JSONCastException(element.getName(), target);
    return *cast;
}

template <typename T>
std::shared_ptr<T> copyOrNull(const JsonElement* element) {
    const auto* cast = dynamic_cast<const T*>(element);
    return cast ? std::make_shared<T>(*cast) : nullptr;
}

void requireKind(bool matches, const char* kind, const Json& value) {
    if (matches) return;
    throw std::domain_error(std::string("type must be ") + kind + ", but is " + value.type_name());
}

/// Toward zero, and to the nearest end of the range where a plain cast would be undefined.
std::int64_t truncate(double value) {
    using Limits = std::numeric_limits<std::int64_t>;
    if (std::isnan(value)) return 0;
    if (std::abs(value) >= 0x1p63) return value < 0 ? Limits::min() : Limits::max();
    return static_cast<std::int64_t>(value);
}

template <typename Item>
void insertAll(JsonArray& array, const std::vector<Item>& items) {
    for (const Item item : items) array.insert(item);
}

}  // namespace

JSONCastException::JSONCastException(const std::string& from, const std::string& to)
    : JsonException("Unable to cast from " + from + " to " + to) {}

TypeNotMatchedException::TypeNotMatchedException() : JsonException("Tyep is not matched") {}

ElementNotFoundException::ElementNotFoundException(const std::string& name)
    : JsonException("Element '" + name + "' does not exist in JsonObject") {}

// JsonElement

const char* JsonElement::getName() const {
    return isPrimitive() ? JSON_PRIMITIVE : isArray() ? JSON_ARRAY : JSON_OBJECT;
}

JsonPrimitive* JsonElement::asPrimitivePtr() { return dynamic_cast<JsonPrimitive*>(this); }
JsonArray* JsonElement::asArrayPtr() { return dynamic_cast<JsonArray*>(this); }
JsonObject* JsonElement::asObjectPtr() { return dynamic_cast<JsonObject*>(this); }

const JsonPrimitive* JsonElement::asPrimitivePtr() const {
    return dynamic_cast<const JsonPrimitive*>(this);
}
const JsonArray* JsonElement::asArrayPtr() const { return dynamic_cast<const JsonArray*>(this); }
const JsonObject* JsonElement::asObjectPtr() const { return dynamic_cast<const JsonObject*>(this); }

JsonPrimitive& JsonElement::asPrimitive() {
    return castOrThrow(asPrimitivePtr(), *this, JSON_PRIMITIVE);
}
JsonArray& JsonElement::asArray() { return castOrThrow(asArrayPtr(), *this, JSON_ARRAY); }
JsonObject& JsonElement::asObject() { return castOrThrow(asObjectPtr(), *this, JSON_OBJECT); }

const JsonPrimitive& JsonElement::asPrimitive() const {
    return castOrThrow(asPrimitivePtr(), *this, JSON_PRIMITIVE);
}
const JsonArray& JsonElement::asArray() const {
    return castOrThrow(asArrayPtr(), *this, JSON_ARRAY);
}
const JsonObject& JsonElement::asObject() const {
    return castOrThrow(asObjectPtr(), *this, JSON_OBJECT);
}

bool JsonElement::equals(const JsonElement& other) const {
    return getType() == other.getType() &&
           toJsonValue().getValue() == other.toJsonValue().getValue();
}

// Printing and comparing must not throw, so malformed UTF-8 shows as U+FFFD.
std::string JsonElement::toJsonString() const {
    return toJsonValue().getValue().dump(-1, ' ', false, Json::error_handler_t::replace);
}

JsonValue JsonElement::toJsonValue() const { return doToJsonValue(); }

// JsonPrimitive

struct JsonPrimitive::Impl {
    Json value;
    std::size_t size = 16;  // The estimate for whatever was parsed.
};

JsonPrimitive::JsonPrimitive(bool value) : impl_(new Impl{value, 1}) {}
JsonPrimitive::JsonPrimitive(int value) : JsonPrimitive(std::int64_t{value}) {}
JsonPrimitive::JsonPrimitive(std::int64_t value) : impl_(new Impl{value, 8}) {}
JsonPrimitive::JsonPrimitive(double value) : impl_(new Impl{value, 8}) {}
JsonPrimitive::JsonPrimitive(const char* value) : JsonPrimitive(std::string(value)) {}
JsonPrimitive::JsonPrimitive(const std::string& value) : impl_(new Impl{value, value.size()}) {}

JsonPrimitive::JsonPrimitive(JsonValue&& value) : impl_(std::make_unique<Impl>()) {
    if (!value.isPrimitive()) {
        throw JSONCastException(value.isArray() ? JSON_ARRAY : JSON_OBJECT, JSON_PRIMITIVE);
    }
    impl_->value = std::move(value.getValue());
}

JsonPrimitive::JsonPrimitive(const JsonPrimitive& other)
    : JsonElement(other), impl_(std::make_unique<Impl>(other.impl())) {}
JsonPrimitive::JsonPrimitive(JsonPrimitive&& other) noexcept = default;
JsonPrimitive::~JsonPrimitive() = default;

JsonPrimitive& JsonPrimitive::operator=(JsonPrimitive other) noexcept {
    impl_.swap(other.impl_);
    return *this;
}

bool JsonPrimitive::isBool() const { return impl().value.is_boolean(); }
bool JsonPrimitive::isInt() const { return impl().value.is_number_integer(); }
bool JsonPrimitive::isDouble() const { return impl().value.is_number_float(); }
bool JsonPrimitive::isString() const { return impl().value.is_string(); }

bool JsonPrimitive::getBool() const {
    requireKind(isBool(), "boolean", impl().value);
    return impl().value.get<bool>();
}

std::int64_t JsonPrimitive::getInt() const {
    return isInt() ? impl().value.get<std::int64_t>() : truncate(getDouble());
}

double JsonPrimitive::getDouble() const {
    requireKind(isInt() || isDouble(), "number", impl().value);
    return impl().value.get<double>();
}

std::string JsonPrimitive::getString() const {
    requireKind(isString(), "string", impl().value);
    return impl().value.get<std::string>();
}

std::shared_ptr<bool> JsonPrimitive::getBoolPtr() const {
    return isBool() ? std::make_shared<bool>(getBool()) : nullptr;
}

std::shared_ptr<std::int64_t> JsonPrimitive::getIntPtr() const {
    return isInt() ? std::make_shared<std::int64_t>(getInt()) : nullptr;
}

std::shared_ptr<double> JsonPrimitive::getDoublePtr() const {
    return isDouble() ? std::make_shared<double>(getDouble()) : nullptr;
}

std::shared_ptr<std::string> JsonPrimitive::getStringPtr() const {
    return isString() ? std::make_shared<std::string>(getString()) : nullptr;
}

const JsonPrimitive::Impl& JsonPrimitive::impl() const {
    return impl_ ? *impl_ : util::immortal<Impl>();
}

JsonValue JsonPrimitive::doToJsonValue() const { return JsonValue(impl().value); }
std::size_t JsonPrimitive::doCalculateSize() const { return impl().size; }

std::shared_ptr<JsonElement> JsonPrimitive::doClone() const {
    return std::make_shared<JsonPrimitive>(*this);
}

// JsonArray

JsonArray::JsonArray(const std::vector<bool>& items) { insertAll(*this, items); }
JsonArray::JsonArray(const std::vector<int>& items) { insertAll(*this, items); }
JsonArray::JsonArray(const std::vector<std::int64_t>& items) { insertAll(*this, items); }
JsonArray::JsonArray(const std::vector<float>& items) { insertAll(*this, items); }
JsonArray::JsonArray(const std::vector<double>& items) { insertAll(*this, items); }

JsonArray::JsonArray(const JsonArray& other) : JsonElement(other) {
    for (const auto& element : other) insert(*element);
}

JsonArray& JsonArray::operator=(JsonArray other) noexcept {
    elements_.swap(other.elements_);
    return *this;
}

void JsonArray::insert(const JsonElement& element) { elements_.push_back(element.clone()); }

JsonValue JsonArray::doToJsonValue() const {
    auto array = Json::array();
    for (const auto& element : elements_) {
        array.push_back(std::move(element->toJsonValue().getValue()));
    }
    return JsonValue(std::move(array));
}

std::shared_ptr<JsonElement> JsonArray::doClone() const {
    return std::make_shared<JsonArray>(*this);
}

std::size_t JsonArray::doCalculateSize() const {
    std::size_t total = 0;
    for (const auto& element : elements_) total += element->calculateSize();
    return total;
}

// JsonObject

JsonObject::JsonObject(const JsonObject& other) : JsonElement(other) {
    for (const auto& [name, member] : other) insert(name, *member);
}

JsonObject& JsonObject::operator=(JsonObject other) noexcept {
    members_.swap(other.members_);
    return *this;
}

void JsonObject::insert(const std::string& name, const JsonElement& element) {
    members_.insert_or_assign(name, element.clone());
}

std::shared_ptr<JsonElement> JsonObject::getJsonElement(const std::string& name) const {
    return require(name).clone();
}

JsonPrimitive JsonObject::getPrimitive(const std::string& name) const {
    const auto* primitive = require(name).asPrimitivePtr();
    if (!primitive) throw TypeNotMatchedException();
    return *primitive;
}

JsonArray JsonObject::getArray(const std::string& name) const { return require(name).asArray(); }
JsonObject JsonObject::getObject(const std::string& name) const { return require(name).asObject(); }

std::shared_ptr<JsonPrimitive> JsonObject::getPrimitivePtr(const std::string& name) const {
    return copyOrNull<JsonPrimitive>(find(name));
}

std::shared_ptr<JsonArray> JsonObject::getArrayPtr(const std::string& name) const {
    return copyOrNull<JsonArray>(find(name));
}

std::shared_ptr<JsonObject> JsonObject::getObjectPtr(const std::string& name) const {
    return copyOrNull<JsonObject>(find(name));
}

std::shared_ptr<std::int64_t> JsonObject::getIntPtr(const std::string& name) const {
    const auto primitive = getPrimitivePtr(name);
    return primitive ? primitive->getIntPtr() : nullptr;
}

std::shared_ptr<double> JsonObject::getDoublePtr(const std::string& name) const {
    const auto primitive = getPrimitivePtr(name);
    return primitive ? primitive->getDoublePtr() : nullptr;
}

std::shared_ptr<std::string> JsonObject::getStringPtr(const std::string& name) const {
    const auto primitive = getPrimitivePtr(name);
    return primitive ? primitive->getStringPtr() : nullptr;
}

const JsonElement* JsonObject::find(const std::string& name) const {
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : found->second.get();
}

const JsonElement& JsonObject::require(const std::string& name) const {
    const auto* member = find(name);
    if (!member) throw ElementNotFoundException(name);
    return *member;
}

JsonValue JsonObject::doToJsonValue() const {
    auto object = Json::object();
    for (const auto& [name, member] : members_) {
        object[name] = std::move(member->toJsonValue().getValue());
    }
    return JsonValue(std::move(object));
}

std::shared_ptr<JsonElement> JsonObject::doClone() const {
    return std::make_shared<JsonObject>(*this);
}

std::size_t JsonObject::doCalculateSize() const {
    std::size_t total = 0;
    for (const auto& [name, member] : members_) total += member->calculateSize();
    return total;
}

}  // namespace mirelto
