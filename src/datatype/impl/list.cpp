/*
 * Forms the public face of the list: each call finds the ListImpl behind the handle and forwards
 * to it, and the locking happens there. Writes hand their outcome back through code. popAll and
 * clear have no counterpart in ListImpl; both are removeIf with a different condition.
 */
#include "mirelto/list.h"

#include <set>

#include "datatype/datatype_factory.h"
#include "datatype/impl/list_impl.h"

namespace mirelto {
namespace {

[[maybe_unused]] const auto REGISTERED = DatatypeFactory::registerDatatype<List>();

ListImpl& implOf(const BaseList& list) { return static_cast<ListImpl&>(*list.getImpl()); }

}  // namespace

BaseList::BaseList(std::string key) : TypedDatatype(std::make_unique<ListImpl>(std::move(key))) {}

std::size_t BaseList::size() const { return implOf(*this).size(); }

std::int64_t BaseList::getContentSize() const {
    return implOf(*this).getDatatypeSize().getContentSize();
}

std::int64_t BaseList::getAvailableSpace() const {
    return implOf(*this).getDatatypeSize().getAvailableSpace();
}

Value BaseList::front() const { return implOf(*this).front(); }
Value BaseList::back() const { return implOf(*this).back(); }
Value BaseList::get(int index) const { return implOf(*this).get(index); }

// The visitor gets a copy of the values and runs without the list's lock, so later changes do not
// show up during the walk.
void BaseList::forEach(const std::function<void(const Value&)>& visitor) const {
    for (const auto& value : implOf(*this).copyValues()) visitor(value);
}

bool BaseList::contains(const Value& value) const { return implOf(*this).contains(value); }

bool BaseList::containsAll(const std::list<Value>& values) const {
    return implOf(*this).containsAll(values);
}

bool BaseList::equals(const BaseList& other) const { return implOf(*this).equals(implOf(other)); }

void BaseList::insert(int index, const Value& value, ErrorCode& code) {
    code = implOf(*this).insert(index, value);
}

void BaseList::pushFront(const Value& value, ErrorCode& code) {
    code = implOf(*this).pushFront(value);
}
void BaseList::pushBack(const Value& value, ErrorCode& code) {
    code = implOf(*this).pushBack(value);
}

void BaseList::pushAll(const std::list<Value>& values, ErrorCode& code) {
    code = implOf(*this).pushAll(values);
}

// On an empty list both pops return an empty Value and leave code untouched.
Value BaseList::popFront(ErrorCode& code) { return implOf(*this).popFront(code); }
Value BaseList::popBack(ErrorCode& code) { return implOf(*this).popBack(code); }

void BaseList::popAll(const std::list<Value>& values, ErrorCode& code) {
    // Each live element equal to a wanted value goes, however often it occurs: popAll of {a} turns
    // a, b, a into b.
    const std::set<Value> wanted(values.begin(), values.end());
    implOf(*this).removeIf([&](const Value& value) { return wanted.count(value) != 0; }, code);
}

void BaseList::clear(ErrorCode& code) {
    // Names the nodes live at this moment, so an element that another client adds concurrently
    // survives the clear.
    implOf(*this).removeIf([](const Value&) { return true; }, code);
}

}  // namespace mirelto
