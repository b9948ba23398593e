// Host pointers carried in a 32-bit LPARAM.
//
// The platform passes strings and buffers to window procedures as far pointers in lParam; a host
// pointer does not fit in 32 bits. A PointerParam lends a pointer a token for as long as it lives
// (the duration of one SendMessage, nested sends included); paramPointer turns the token back into
// the pointer. The null pointer is the token 0. A value that is not a live token gives null, so a
// procedure handed a plain number where it expects a string reads nothing instead of memory.
#pragma once

#include "platform/win/win_types.h"

namespace win {

class PointerParam {
public:
    explicit PointerParam(const void* pointer);
    ~PointerParam();
    PointerParam(const PointerParam&) = delete;
    PointerParam& operator=(const PointerParam&) = delete;
    LPARAM value() const { return token_; }

private:
    LPARAM token_ = 0;
};

void* pointerFromParam(LPARAM lParam);

template <class T>
T* paramPointer(LPARAM lParam) {
    return static_cast<T*>(pointerFromParam(lParam));
}

} // namespace win
