#include "engine/Observers.h"

#include "engine/UpdateMessages.h"

namespace {

void Post(CWnd* wnd, UINT message, WPARAM wParam = 0)
{
    // A post to a window that is gone is lost; nothing waits on it.
    AfxPostMessage(wnd, message, wParam, 0);
}

// The posts of a phase that shows STATE_UPDATING from `startPosition`.
void PostPhaseBegin(CWnd* wnd, int startPosition)
{
    Post(wnd, UM_SET_STATE, STATE_UPDATING);
    Post(wnd, UM_SET_PROGRESS, startPosition);
    Post(wnd, UM_REFRESH);
}

// Success moves the bar to `endPosition` and shows `successState`; any other
// result shows STATE_FAILED.
void PostPhaseEnd(CWnd* wnd, int result, int endPosition, UpdateState successState)
{
    if (result == 1) {
        Post(wnd, UM_SET_PROGRESS, endPosition);
        Post(wnd, UM_SET_STATE, successState);
    } else {
        Post(wnd, UM_SET_STATE, STATE_FAILED);
    }
    Post(wnd, UM_REFRESH);
}

// Signed arithmetic, multiply first, truncating toward zero.
WPARAM Position(int percent, int span, int start)
{
    return static_cast<WPARAM>(percent * span / 100 + start);
}

}  // namespace

void CConnectionObserver::OnBegin() { Post(m_pWnd, UM_CHECK_RESULT, CHECK_PRINTER_FOUND); }
void CConnectionObserver::OnProgress(int) {}
void CConnectionObserver::OnEnd(int result)
{
    Post(m_pWnd, UM_CHECK_RESULT, static_cast<WPARAM>(result));
}

void CUpdateObserver::OnBegin() { PostPhaseBegin(m_pWnd, 10); }
void CUpdateObserver::OnProgress(int percent)
{
    Post(m_pWnd, UM_SET_PROGRESS, Position(percent, 50, 10));
}
void CUpdateObserver::OnEnd(int result) { PostPhaseEnd(m_pWnd, result, 60, STATE_TRANSFERRED); }

void CReplaceObserver::OnBegin() { PostPhaseBegin(m_pWnd, 70); }
void CReplaceObserver::OnProgress(int percent)
{
    Post(m_pWnd, UM_SET_PROGRESS, Position(percent, 25, 70));
}
void CReplaceObserver::OnEnd(int result) { PostPhaseEnd(m_pWnd, result, 100, STATE_COMPLETED); }
