// console/machine_state.h — the range check of the machine block, both CPU
// records and the clocks after a save state was read into them.
#pragma once

bool machine_state_valid();   // false when a loaded value could index, copy or run outside its range
