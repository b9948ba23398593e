#include "platform/win/user/pointer_params.h"

#include <cassert>
#include <vector>

namespace win {

namespace {

// Tokens are handed out as a stack, as sends nest; the tag keeps them clear of small numbers.
constexpr LPARAM kTokenTag = 0x5EED0000;
[[maybe_unused]] constexpr size_t kMaxTokens = 0x10000; // checked in debug builds only

std::vector<const void*>& lent() {
    static std::vector<const void*> stack;
    return stack;
}

} // namespace

PointerParam::PointerParam(const void* pointer) {
    if (!pointer) return;
    auto& stack = lent();
    assert(stack.size() < kMaxTokens);
    token_ = kTokenTag + LPARAM(stack.size());
    stack.push_back(pointer);
}

PointerParam::~PointerParam() {
    if (!token_) return;
    auto& stack = lent();
    assert(!stack.empty() && kTokenTag + LPARAM(stack.size() - 1) == token_);
    stack.pop_back();
}

void* pointerFromParam(LPARAM lParam) {
    const auto& stack = lent();
    if (lParam < kTokenTag || lParam >= kTokenTag + LPARAM(stack.size())) return nullptr;
    // The lender decides whether the target may be written; the message's contract says which.
    return const_cast<void*>(stack[size_t(lParam - kTokenTag)]);
}

} // namespace win
