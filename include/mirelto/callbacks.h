#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "mirelto/datatype.h"

namespace mirelto {

class MIRELTO_API BaseUpdateParam {
public:
    virtual ~BaseUpdateParam() = default;
};

class MIRELTO_API BaseStateChangeParam {
public:
    BaseStateChangeParam(std::shared_ptr<Datatype> datatype, DatatypeState state,
                         DatatypeResult result)
        : datatype_(std::move(datatype)), state_(state), result_(result) {}

    std::shared_ptr<Datatype> getDatatype() const { return datatype_; }
    /// The state just after the change; the datatype may have moved on since.
    DatatypeState getState() const { return state_; }
    const char* getStateAsString() const { return getDatatypeStateAsString(state_); }
    DatatypeResult getResult() const { return result_; }
    const char* getResultAsString() const { return toString(result_); }
    bool isSuccessful() const {
        return result_ >= DatatypeResult::SUCCESSFULLY_ATTACHED &&
               result_ <= DatatypeResult::SUCCESSFULLY_DELETED;
    }

private:
    std::shared_ptr<Datatype> datatype_;
    DatatypeState state_;
    DatatypeResult result_;
};

class MIRELTO_API BaseErrorParam {
public:
    BaseErrorParam(std::shared_ptr<Datatype> datatype, std::int32_t errorCode)
        : datatype_(std::move(datatype)), errorCode_(errorCode) {}

    std::shared_ptr<Datatype> getDatatype() const { return datatype_; }
    /// A `Datatype::ErrorCode`.
    std::int32_t getErrorCode() const { return errorCode_; }

private:
    std::shared_ptr<Datatype> datatype_;
    std::int32_t errorCode_;
};

template <typename T>
class UpdateParam : public BaseUpdateParam {
public:
    explicit UpdateParam(const std::shared_ptr<Datatype>& datatype)
        : datatype_(std::static_pointer_cast<T>(datatype)) {}

    std::shared_ptr<T> getDatatype() const { return datatype_; }

private:
    std::shared_ptr<T> datatype_;
};

template <typename T>
class StateChangeParam : public BaseStateChangeParam {
public:
    using BaseStateChangeParam::BaseStateChangeParam;

    std::shared_ptr<T> getDatatype() const {
        return std::static_pointer_cast<T>(BaseStateChangeParam::getDatatype());
    }
};

template <typename T>
class ErrorParam : public BaseErrorParam {
public:
    using BaseErrorParam::BaseErrorParam;

    std::shared_ptr<T> getDatatype() const {
        return std::static_pointer_cast<T>(BaseErrorParam::getDatatype());
    }
};

namespace detail {

/// A callback as the engine holds it. Both calls run on threads of the library with none of its
/// locks held, so both may call any client or datatype. An update's `createParam` runs before the
/// reply is applied, on the reply's thread, and the reply's changes are gathered into that
/// parameter; the other events make theirs just before `invoke`, on the thread that delivers them.
template <typename BaseParam, typename... Args>
class MIRELTO_API Callback {
public:
    virtual ~Callback() = default;
    virtual std::shared_ptr<BaseParam> createParam(std::shared_ptr<Datatype> datatype,
                                                   Args... arguments) = 0;
    virtual void invoke(std::shared_ptr<BaseParam> param) = 0;
};

/// Implements the callback `Interface` with a function of the parameter class `P`.
template <typename Interface, typename P, typename BaseParam, typename... Args>
class TypedCallback final : public Interface {
public:
    using Function = std::function<void(std::shared_ptr<P>)>;

    explicit TypedCallback(Function function) : function_(std::move(function)) {}

    std::shared_ptr<BaseParam> createParam(std::shared_ptr<Datatype> datatype,
                                           Args... arguments) override {
        return std::make_shared<P>(std::move(datatype), arguments...);
    }
    void invoke(std::shared_ptr<BaseParam> param) override {
        function_(std::static_pointer_cast<P>(param));
    }

private:
    Function function_;
};

}  // namespace detail

class MIRELTO_API BaseUpdateCallback : public detail::Callback<BaseUpdateParam> {};
class MIRELTO_API BaseStateChangeCallback
    : public detail::Callback<BaseStateChangeParam, DatatypeState, DatatypeResult> {};
class MIRELTO_API BaseErrorCallback : public detail::Callback<BaseErrorParam, std::int32_t> {};

template <typename P>
using UpdateCallback = detail::TypedCallback<BaseUpdateCallback, P, BaseUpdateParam>;
template <typename P>
using StateChangeCallback = detail::TypedCallback<BaseStateChangeCallback, P, BaseStateChangeParam,
                                                  DatatypeState, DatatypeResult>;
template <typename P>
using ErrorCallback = detail::TypedCallback<BaseErrorCallback, P, BaseErrorParam, std::int32_t>;

/// The callback setters of the kind `T`. An empty function removes the callback.
///
/// Callbacks report what a reply of the service did, never a local change. Those of one reply run
/// in order on a thread of their own, after the reply was stored; there is no order between
/// replies. Take the datatype from the parameter: a callback that captures it keeps it for ever.
template <typename T>
class MIRELTO_API TypedDatatype : public Datatype {
public:
    using Datatype::setErrorCallback;
    using Datatype::setStateChangeCallback;
    using Datatype::setUpdateCallback;

    /// Other clients' operations, or a snapshot, were applied.
    void setUpdateCallback(std::function<void(std::shared_ptr<UpdateParam<T>>)> function) {
        setUpdateCallback(wrap<UpdateCallback<UpdateParam<T>>>(std::move(function)));
    }

    void setStateChangeCallback(
        std::function<void(std::shared_ptr<StateChangeParam<T>>)> function) {
        setStateChangeCallback(wrap<StateChangeCallback<StateChangeParam<T>>>(std::move(function)));
    }

    /// A reply could not be stored, and the datatype is as it was before it.
    void setErrorCallback(std::function<void(std::shared_ptr<ErrorParam<T>>)> function) {
        setErrorCallback(wrap<ErrorCallback<ErrorParam<T>>>(std::move(function)));
    }

protected:
    using Datatype::Datatype;

private:
    template <typename Callback>
    static Callback* wrap(typename Callback::Function function) {
        return function ? new Callback(std::move(function)) : nullptr;
    }
};

}  // namespace mirelto
