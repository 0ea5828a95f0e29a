#pragma once

#include <chrono>
#include <thread>

// The operating system's blocking pause of the calling thread. On the UI
// thread nothing is painted or handled until it returns; that is wanted where
// it is used.
inline void Sleep(unsigned AMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}
