/*
 * Forwards the public datatype interface to the `DatatypeImpl` behind it. State queries copy the
 * state under the mutex through `stateOf`, so an answer can be out of date once it is returned.
 * Changes are left to the engine, which takes the lock itself and checks the state in the same
 * step.
 */
#include "mirelto/datatype.h"

#include "datatype/datatype_impl.h"

namespace mirelto {
namespace {

// Returns a copy, because `getState` takes no lock itself and the mutex is released on return.
ExtendedState stateOf(const DatatypeImpl& impl) {
    std::lock_guard lock(impl.getMutex());
    return impl.getState();
}

}  // namespace

bool KeyConflictResolver::rename(const std::string& newKey) {
    // The locked pointer keeps the datatype alive during the call; once the datatype is gone, the
    // answer is false.
    const auto datatype = datatype_.lock();
    return datatype && datatype->getImpl()->updateKey(newKey);
}

bool KeyConflictResolver::discard() {
    const auto datatype = datatype_.lock();
    return datatype && datatype->remove();
}

Datatype::Datatype(std::unique_ptr<DatatypeImpl>&& impl) : impl_(std::move(impl)) {
    // The engine hands its public object to the helper through this pointer, so it must be set
    // before anything is stored.
    impl_->datatype_ = this;
}

Datatype::~Datatype() = default;

const std::string& Datatype::getKey() const { return impl_->getKey(); }
DatatypeState Datatype::getState() const { return toDatatypeState(stateOf(*impl_)); }
bool Datatype::isWorking() const { return stateOf(*impl_) == ExtendedState::ATTACHED; }
bool Datatype::isDetaching() const { return stateOf(*impl_) == ExtendedState::DETACHING; }
bool Datatype::isCompleteState() const { return stateOf(*impl_) == ExtendedState::MEMORY_ONLY; }

bool Datatype::isRemoving() const {
    const auto state = stateOf(*impl_);
    // `remove` leads to the first from `ATTACHED` and to the second from `LOCALLY_STORED`.
    return state == ExtendedState::DELETING || state == ExtendedState::LOCAL_DELETING;
}

bool Datatype::create(Permission publicAccess) { return impl_->create(publicAccess); }
bool Datatype::attachOrCreate(Permission publicAccess) {
    return impl_->attachOrCreate(publicAccess);
}
bool Datatype::remove() { return impl_->remove(); }

bool Datatype::attach() {
    // Unlike `create`, this makes no operation; only the row with its new state is stored.
    return impl_->transitState(ExtendedState::UNDEFINED, ExtendedState::ATTACHING);
}

bool Datatype::detach() {
    return impl_->transitState(ExtendedState::ATTACHED, ExtendedState::DETACHING);
}

KeyConflictResolver Datatype::getKeyConflictResolver() {
    return KeyConflictResolver(getSharedPtr());
}

Permission Datatype::getPublicAccess() const {
    // `getAcl` returns a reference without locking, so the lock must last until the permission is
    // copied.
    std::lock_guard lock(impl_->getMutex());
    return impl_->getAcl().getPublicAce().getPermission();
}

bool Datatype::setPublicAccess(Permission permission) {
    return impl_->updatePublicAccess(permission);
}
bool Datatype::hasReadPermission() const { return impl_->hasPermission(Permission::READ); }
bool Datatype::hasWritePermission() const { return impl_->hasPermission(Permission::READ_WRITE); }
std::size_t Datatype::getMaxHistorySize() const { return impl_->getMaxHistorySize(); }
bool Datatype::setMaxHistorySize(std::size_t size) { return impl_->setMaxHistorySize(size); }

void Datatype::setUpdateCallback(BaseUpdateCallback* callback) {
    // Takes ownership of the raw pointer: the caller must not delete it or pass it a second time,
    // since each call starts its own reference count. Null leaves no callback set.
    impl_->setUpdateCallback(std::shared_ptr<BaseUpdateCallback>(callback));
}

void Datatype::setStateChangeCallback(BaseStateChangeCallback* callback) {
    impl_->setStateChangeCallback(std::shared_ptr<BaseStateChangeCallback>(callback));
}

void Datatype::setErrorCallback(BaseErrorCallback* callback) {
    impl_->setErrorCallback(std::shared_ptr<BaseErrorCallback>(callback));
}

std::string Datatype::toString() const { return impl_->toString(); }

}  // namespace mirelto
