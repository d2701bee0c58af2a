#pragma once
// The registry keys that the tool keeps its record of pending power cycles
// in: HKLM\SOFTWARE\KDX-T36 Firmware Update\Power cycles in the 32-bit view
// (the view that the 32-bit tool sees on 64-bit Windows, and the only one
// on 32-bit Windows), and the same key under HKCU, where a run could not
// write the machine's. For a run as on a PC where the tool never ran; the
// files of the record and the history are tools/try-printers.sh's to
// remove.
#include <string>

// Removes both keys, whatever they hold. True also when they were not
// there; false, with `problem` set, when one could not be removed.
bool ForgetPowerCycleRecordKeys(std::string& problem);
