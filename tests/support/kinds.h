/*
 * Lists the datatype kinds in a table for tests to loop over, with a random writer that serves
 * them all. The writer finds the kind by casting and draws from the caller's generator, so a fixed
 * seed repeats a run.
 */
#pragma once

#include <list>
#include <ostream>
#include <random>
#include <string>

#include "mirelto/mirelto.h"

namespace mirelto::test {

/// One of the six kinds, for tests that promise the same of each.
struct Kind {
    const char* name;
    std::int8_t typeNum;
    TypeInfo typeInfo;
};

// GoogleTest prints a kind through this.
inline std::ostream& operator<<(std::ostream& stream, const Kind& kind) {
    return stream << kind.name;
}

// Shared by the table and the writer, which keeps random indexes within 0 to 2.
constexpr int ARRAY_SLOTS = 3;

inline const Kind KINDS[] = {
    {"IntCounter", IntCounter::TYPE_NUM, {}},
    {"RealCounter", RealCounter::TYPE_NUM, {}},
    {"Variable", BaseVariable::TYPE_NUM, TypeInfo(Type<int>::value)},
    {"Array", BaseArray::TYPE_NUM, {Type<int>::value, std::size_t{ARRAY_SLOTS}}},
    {"Map", BaseMap::TYPE_NUM, {Type<int>::value, Type<int>::value}},
    {"List", BaseList::TYPE_NUM, TypeInfo(Type<int>::value)},
};

// These go by position, so reordering KINDS changes what they name.
inline const Kind& COUNTER = KINDS[0];
inline const Kind& MAP = KINDS[4];
inline const Kind& LIST = KINDS[5];

/// Makes one random change, on few keys so that replicas collide. With `OK`, and no other writer,
/// it has made exactly one operation.
inline Datatype::ErrorCode writeAtRandom(Datatype& datatype, std::mt19937& random) {
    // Gives 0 to limit - 1, so `limit` must not be 0.
    const auto below = [&](std::size_t limit) { return static_cast<int>(random() % limit); };
    const int value = 1 + below(999);
    auto code = Datatype::OK;
    if (auto* counter = dynamic_cast<IntCounter*>(&datatype)) counter->increase(value, code);
    // Quarters are exact in binary, such as 999 / 4.0 = 249.75, so rounding cannot make replicas
    // differ.
    if (auto* counter = dynamic_cast<RealCounter*>(&datatype)) counter->increase(value / 4.0, code);
    if (auto* variable = dynamic_cast<BaseVariable*>(&datatype)) variable->set(value, code);
    if (auto* array = dynamic_cast<BaseArray*>(&datatype))
        array->set(below(ARRAY_SLOTS), value, code);
    if (auto* map = dynamic_cast<BaseMap*>(&datatype)) {
        const int key = below(3);
        // Removals, 4 to 7, are drawn only when the key is present.
        switch (map->containsKey(key) ? below(8) : below(4)) {
            case 0: map->putAll({{key, value}, {below(3), value}}, code); break;
            case 1:
            case 2:
            case 3: map->put(key, value, code); break;
            case 4: map->removeAll({key, below(3)}, code); break;
            default: map->remove(key, code);
        }
    }
    if (auto* list = dynamic_cast<BaseList*>(&datatype)) {
        const auto size = list->size();
        // An empty list draws from 0 to 3, the cases that add.
        switch (size == 0 ? below(4) : below(7)) {
            case 0: list->pushFront(value, code); break;
            case 1: list->pushBack(value, code); break;
            case 2: list->pushAll({value, -value}, code); break;
            // The index may equal the size, which inserts at the end.
            case 3: list->insert(below(size + 1), value, code); break;
            case 4: list->popFront(code); break;
            case 5: list->popBack(code); break;
            default: list->popAll({list->get(below(size))}, code);
        }
    }
    return code;
}

}  // namespace mirelto::test
