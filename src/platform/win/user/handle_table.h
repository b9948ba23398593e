// The records of one kind of USER or GDI object (windows, menus, device contexts), found by
// handle.
//
// Internal to platform/win/user. Handles are handed out in turn from one range, skipping 0 and
// those in use and wrapping round at the range's end, so that a freed handle is not handed out
// again soon: a stale handle then finds nothing rather than another object. A record stays where
// it is in memory from put() until erase(), whatever else is added or erased.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace win::detail {

template <typename Handle, typename Record>
class HandleTable {
public:
    constexpr HandleTable(Handle first, Handle last) : first_(first), last_(last), next_(first) {}

    // The next handle not in use, or 0 when every handle of the range is. It is taken only once
    // a record is put under it.
    Handle allocate() {
        for (uint32_t tries = 0; tries <= uint32_t(last_ - first_); ++tries) {
            const Handle h = next_;
            next_ = h == last_ ? first_ : Handle(h + 1);
            if (h != 0 && !records_.count(h)) return h;
        }
        return 0;
    }

    // The record under `handle`; null for 0 and for a handle not in use.
    Record* find(Handle handle) {
        const auto it = records_.find(handle);
        return it == records_.end() ? nullptr : &it->second;
    }
    bool contains(Handle handle) const { return records_.count(handle) != 0; }

    // The record under `handle`, a fresh one (or `record`) when there was none.
    Record& put(Handle handle) { return records_[handle]; }
    Record& put(Handle handle, Record record) {
        return records_.insert_or_assign(handle, std::move(record)).first->second;
    }
    // Whether there was a record to erase.
    bool erase(Handle handle) { return records_.erase(handle) != 0; }

    // Every record, by handle.
    std::map<Handle, Record>& records() { return records_; }
    const std::map<Handle, Record>& records() const { return records_; }

private:
    Handle first_;
    Handle last_;
    Handle next_;
    std::map<Handle, Record> records_;
};

} // namespace win::detail
