// SPDX-License-Identifier: MIT
// Waiting on a condition itself rather than for a guessed while.
#pragma once

#include <chrono>
#include <thread>

namespace harness
{

using Millis = std::chrono::milliseconds;

// Checks the condition every `poll` until it holds or the time-out passes; true if it held.
template <class Condition> bool waitUntil(Condition holds, Millis timeout, Millis poll = Millis{2})
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        if (holds())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
}

} // namespace harness
