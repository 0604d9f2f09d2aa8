#pragma once

#include <functional>
#include <list>
#include <memory>
#include <utility>

#include "datatype/extended_state.h"
#include "mirelto/callbacks.h"
#include "util/threads.h"

namespace mirelto {

/// Collects the events of one reply, to deliver them once the reply is stored.
/// An event for a callback that is not set is dropped.
class CallbackManager {
public:
    void addUpdateEvent(const std::shared_ptr<BaseUpdateCallback>& callback,
                        const std::shared_ptr<BaseUpdateParam>& param) {
        if (callback) events_.emplace_back([callback, param] { callback->invoke(param); });
    }

    void addStateChangeEvent(const std::shared_ptr<BaseStateChangeCallback>& callback,
                             Datatype& datatype, ExtendedState state, DatatypeResult result) {
        add(callback, datatype, toDatatypeState(state), result);
    }

    void addErrorEvent(const std::shared_ptr<BaseErrorCallback>& callback, Datatype& datatype,
                       Datatype::ErrorCode code) {
        add(callback, datatype, code);
    }

    void reset() { events_.clear(); }

    /// Delivers the events in order on one new thread, and does not wait for it.
    void invokeCallback() {
        if (events_.empty()) return;
        util::runDetached([events = std::exchange(events_, {})]() mutable {
            for (auto& event : events) util::callHost(std::move(event));
        });
    }

private:
    /// The parameter is made where the event is delivered: `createParam` is the host's code, which
    /// may call the library, and so it runs with no lock held.
    template <typename Callback, typename... Args>
    void add(const std::shared_ptr<Callback>& callback, Datatype& datatype, Args... arguments) {
        auto shared = datatype.getSharedPtr();
        if (!callback || !shared) return;
        events_.emplace_back([callback, shared = std::move(shared), arguments...] {
            callback->invoke(callback->createParam(shared, arguments...));
        });
    }

    std::list<std::function<void()>> events_;
};

}  // namespace mirelto
