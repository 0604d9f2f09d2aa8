#include "json/portability.h"

#include <algorithm>
#include <cmath>

#include "util/utf8_string.h"

namespace mirelto {
namespace {

bool survives(const JsonElement& element, int levelsLeft) {
    if (const auto* primitive = element.asPrimitivePtr()) {
        if (primitive->isDouble()) return std::isfinite(primitive->getDouble());
        return !primitive->isString() || isWellFormedUtf8(primitive->getString());
    }
    if (levelsLeft == 0) return false;
    if (const auto* array = element.asArrayPtr()) {
        return std::all_of(array->begin(), array->end(),
                           [&](const auto& item) { return survives(*item, levelsLeft - 1); });
    }
    const auto& object = element.asObject();
    return std::all_of(object.begin(), object.end(), [&](const auto& member) {
        return isWellFormedUtf8(member.first) && survives(*member.second, levelsLeft - 1);
    });
}

}  // namespace

bool survivesAsText(const JsonElement& document) {
    return survives(document, JsonParser::MAX_DEPTH);
}

}  // namespace mirelto
