#pragma once
// Puts `replacement` into this program's import slot of `function` of `dll`
// for the guard's life (tests/discovery/ImportSlot.h), so that a test sees
// or decides what the code under test asks of the platform; `Real()` is the
// platform's own function, for the replacement to call.
#include <windows.h>

#include "tests/discovery/ImportSlot.h"

template <typename Function>
class CImportHook {
public:
    CImportHook(const char* dll, const char* function, Function replacement)
        : m_slot(FindImportSlot(dll, function))
    {
        if (!m_slot)
            return;
        s_real = reinterpret_cast<Function>(*m_slot);
        WriteImportSlot(m_slot, reinterpret_cast<void*>(replacement));
    }
    ~CImportHook()
    {
        if (m_slot)
            WriteImportSlot(m_slot, reinterpret_cast<void*>(s_real));
    }
    CImportHook(const CImportHook&) = delete;
    CImportHook& operator=(const CImportHook&) = delete;

    bool Installed() const { return m_slot != nullptr; }
    static Function Real() { return s_real; }

private:
    void** m_slot;
    static inline Function s_real = nullptr;
};
