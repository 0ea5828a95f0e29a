#pragma once

#include <exception>
#include <functional>

// The one way work crosses from a worker thread to the user-interface thread.
// Everything here is built on std::mutex and std::condition_variable rather
// than on Qt's cross-thread connections, so that the hand-over is visible to
// ThreadSanitizer; Qt only delivers the wake-up event.
namespace platform {

// True on the thread that runs the application's event loop.
bool on_ui_thread();

// Queues proc for the UI thread and returns at once: true. Work queued from
// one thread runs in the order it was queued, interleaved in order with the
// blocking calls below. False, and proc is dropped, once the event loop has
// ended (stop_ui_dispatch).
bool post_to_ui(std::function<void()> proc);

// Runs proc on the UI thread and returns once it has run; on the UI thread
// itself it runs at once. An exception thrown by proc is rethrown here.
void run_on_ui(std::function<void()> proc);

// Where an exception thrown by posted work goes (the application object's
// default handler registers itself here); without one it is dropped.
void set_posted_error_handler(std::function<void(std::exception_ptr)> handler);

// Called once the event loop has ended: queued work is dropped, waiting
// callers are released with an exception, and later calls from other threads
// fail at once instead of waiting for a loop that will never run again
// (run_on_ui throws std::runtime_error, post_to_ui returns false).
void stop_ui_dispatch();

} // namespace platform
