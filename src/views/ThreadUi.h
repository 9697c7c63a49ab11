#pragma once

#include <functional>

// Hand-over to the UI thread (the thread of the application object).
namespace nortavo::ui {

// True on the thread that owns the application object.
bool naThreadUi();

// Runs the task later on the UI thread, after the tasks posted before it;
// returns at once, also when called on the UI thread.
void postar(std::function<void()> tarefa);

}  // namespace nortavo::ui
