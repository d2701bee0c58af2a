#pragma once
// The objects of one kind that exist now, linked through their m_pNextLive,
// so that a thread holding a pointer to one can tell whether it may still
// use it. The lock is never torn down: workers may still run while the
// process exits. Add, Remove and Contains are called with the lock held.
#include <windows.h>

#include "framework/LockGuard.h"

template <typename T>
class LiveObjects {
public:
    LiveObjects() { InitializeCriticalSection(&lock); }

    void Add(T* object)
    {
        object->m_pNextLive = m_pFirst;
        m_pFirst = object;
    }

    void Remove(T* object)
    {
        for (T** link = &m_pFirst; *link; link = &(*link)->m_pNextLive) {
            if (*link == object) {
                *link = object->m_pNextLive;
                return;
            }
        }
    }

    bool Contains(const T* object) const
    {
        for (const T* o = m_pFirst; o; o = o->m_pNextLive) {
            if (o == object)
                return true;
        }
        return false;
    }

    CRITICAL_SECTION lock;

private:
    T* m_pFirst = nullptr;
};
