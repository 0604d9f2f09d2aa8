#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

namespace mirelto::util {

/// An ordered map behind a mutex. The functions given to it run under that mutex.
template <typename K, typename V>
class SynchronizedMap {
public:
    bool get(const K& key, V& value) const {
        std::lock_guard lock(mutex_);
        const auto found = map_.find(key);
        if (found == map_.end()) return false;
        value = found->second;
        return true;
    }

    /// A key that is present keeps its value.
    void put(const K& key, V value) {
        std::lock_guard lock(mutex_);
        map_.emplace(key, std::move(value));
    }

    void clear() {
        std::lock_guard lock(mutex_);
        map_.clear();
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return map_.size();
    }

    template <typename Predicate>
    int removeIf(Predicate matches) {
        std::lock_guard lock(mutex_);
        const auto before = map_.size();
        for (auto entry = map_.begin(); entry != map_.end();) {
            entry = matches(entry->second) ? map_.erase(entry) : std::next(entry);
        }
        return static_cast<int>(before - map_.size());
    }

    template <typename Visitor>
    void forEach(Visitor visit) const {
        std::lock_guard lock(mutex_);
        for (const auto& entry : map_) visit(entry.second);
    }

private:
    mutable std::mutex mutex_;
    std::map<K, V> map_;
};

}  // namespace mirelto::util
