// The result of opening something that may fail: the object, or one line that says why not.
#pragma once

#include <memory>
#include <string>

namespace audio {

template <typename T>
struct Opened {
    std::unique_ptr<T> value;
    std::string error; // set when value is null

    explicit operator bool() const { return value != nullptr; }
    static Opened failure(std::string why) { return {nullptr, std::move(why)}; }
};

} // namespace audio
