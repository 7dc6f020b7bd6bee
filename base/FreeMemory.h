#pragma once

// Gives the heap's free pages back to the system. A program that runs all week frees as
// much as it takes, but the allocator keeps the freed pages for later (in every thread's
// arena), so the resident size climbs with the hours though the memory in use does not.
// Costs a walk over the heap's free lists: called once a minute, not per order. Does
// nothing where the C library has no such call.
void GiveBackFreeMemory() noexcept;
