#pragma once
// The scene core keeps process-wide state (the documents container, the ID registry, and the
// memos and managers of later layers). Tests return all of it to the state of a fresh process.

namespace quorin
{

// Registers a step that returns one process-wide object to its initial state. Steps run in
// the order they were registered, before the container and the ID registry are torn down.
void RegisterProcessResetStep(void (*step)());

// Runs the registered steps, switches the ID registry off and empties it, and destroys the
// documents container (the next use creates a new one with its default document).
void ResetProcessState();

} // namespace quorin
