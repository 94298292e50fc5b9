/*
 * Installs a file seam whose rename signals landing and then stalls on the held target until
 * released or 30 s pass. It fails the full target with ERROR_DISK_FULL and otherwise moves the
 * file.
 */
#include "tests/engine/SlowCard.h"
#include <utility>

SlowCard::SlowCard(std::wstring held, std::wstring full)
    : m_held(std::move(held)), m_full(std::move(full)),
      m_seam(FileSeam{.rename = [this](const wchar_t* from, const wchar_t* to, DWORD flags) {
          if (m_held == to) {
              SetEvent(m_landing.Get());
              WaitForSingleObject(m_released.Get(), 30000);
          }
          if (!m_full.empty() && m_full == to) {
              SetLastError(ERROR_DISK_FULL);
              return FALSE;
          }
          return MoveFileExW(from, to, flags);
      }})
{
}

bool SlowCard::Landing(DWORD timeoutMilliseconds) const
{
    return WaitForSingleObject(m_landing.Get(), timeoutMilliseconds) == WAIT_OBJECT_0;
}
