#pragma once

#include <string>

#include "datatype/datatype_impl.h"
#include "mirelto/mirelto.h"

namespace mirelto::test {

/// What a host sees in a datatype of any kind, as text: "a=1 b=2" for a map, "1 2" for a list.
inline std::string contentOf(const Datatype& datatype) {
    std::string text;
    const auto add = [&](const Value& value) {
        text += (text.empty() ? "" : " ") + value.toString();
    };
    if (const auto* counter = dynamic_cast<const IntCounter*>(&datatype)) add(counter->getValue());
    if (const auto* counter = dynamic_cast<const RealCounter*>(&datatype)) add(counter->getValue());
    if (const auto* variable = dynamic_cast<const BaseVariable*>(&datatype)) add(variable->get());
    if (const auto* array = dynamic_cast<const BaseArray*>(&datatype)) array->forEach(add);
    if (const auto* list = dynamic_cast<const BaseList*>(&datatype)) list->forEach(add);
    if (const auto* map = dynamic_cast<const BaseMap*>(&datatype)) {
        map->forEach([&](const Value& key, const Value& value) {
            add(key.toString() + "=" + value.toString());
        });
    }
    return text;
}

/// All that the engine keeps of a datatype, for telling whether anything at all has changed.
inline std::string fingerprintOf(const Datatype& datatype) {
    const auto& impl = *datatype.getImpl();
    std::lock_guard lock(impl.getMutex());
    const auto snapshot = impl.packSnapshot();
    const auto property = impl.getAcl().pack();
    return impl.toString("", /*verbose=*/true)
        .append(snapshot.begin(), snapshot.end())
        .append(property.begin(), property.end());
}

}  // namespace mirelto::test
