// What the shared message queue needs from a backend: waiting for and polling toolkit input.
#pragma once

// Processes pending toolkit events (which may post messages); returns at once.
void backendPoll();
// Blocks until the toolkit has events, then processes them. Returns 0 when no event can
// ever come (the headless backend with an empty queue).
int backendWait();
// The accelerator table is in force: menus may show each command's keys beside its item.
struct Accelerator;
void backendShowAccelerators(const Accelerator* table, int n);
